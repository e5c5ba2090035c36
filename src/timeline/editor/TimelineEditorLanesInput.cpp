// What the lanes area of the timeline editor does outside the elements' own handles: rubber-band
// selection, clicks and double-clicks on empty space, keys, drops of assets, objects and DMX
// addresses, the deletion step and the overlays drawn over the lanes.
#include "core/object/UndoController.h"
#include "core/object/VXTimelineElement.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "layers/VLayer.h"
#include "variables/LayerConnections.h"
#include "variables/VVariable.h"
#include "timeline/TimelineAdding.h"
#include "timeline/editor/LayerTemplateFiles.h"
#include "timeline/editor/LayerTemplateList.h"
#include "timeline/VMarker.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "timeline/editor/TimelineListEditing.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace tleditor
{
namespace
{
constexpr int kKeyDelete = 127;
int Letter(char c) { return c; }

// The owner tag of the editor's rubber band.
const void* RubberBandOwner()
{
    static const int tag = 0;
    return &tag;
}

bool RubberBandOurs()
{
    const DragTracker& tracker = EditorDragTracker();
    return tracker.sourceWindow == RubberBandOwner();
}

// A rubber band's corner in time and lane; a corner past the lanes reaches the edge lane on its
// side, as the lane lookup answers off the rows.
glm::vec2 Corner(const Frame& f, glm::vec2 point)
{
    const float time = f.T(point.x);
    const int lane = TimelineManager::LaneAtY(point.y - f.origin.y - f.L, State().rows).second;
    return glm::vec2(time, static_cast<float>(lane));
}

void CreateBlankLayer(Frame& f)
{
    VXTimeline& t = *f.timeline;
    PointerToTimeAndLane(f);
    const TimelineEditorPointer& p = GetTimelineEditorPointer();
    int lane = static_cast<int>(p.lane);
    if (LaneLocked(t, lane)) return;
    ClearAllSelections();
    float time = std::max(p.time, 0.0f);
    float duration = GetTimelineEditorPreferences().defaultLayerDuration;
    BeginUndo("Creating blank layer");
    PlaceNewLayer(t, time, duration, lane, p.fitNewLayer);
    if (VLayer* layer = t.CreateLayerAt(nullptr, time, duration, lane))
    {
        if (!layer->selected) t.SelectElement(layer);
    }
    FinishTimelineElementDrag(t, true);
    EndUndo(true);
}

// The Shift+E cycle, decided by the first selected layer: preview only -> disabled -> enabled.
void CycleLayerStates(VXTimeline& t)
{
    const std::vector<VLayer*> layers = t.CollectSelectedLayers();
    if (layers.empty()) return;
    const bool preview = layers.front()->Muted.Value();
    const bool disabled = layers.front()->Disabled();
    BeginUndo("");
    for (VLayer* l : layers)
    {
        if (preview)
        {
            l->Hidden.Set(true);
            l->Muted.Set(false);
        }
        else if (disabled)
        {
            l->Hidden.Set(false);
            l->Muted.Set(false);
        }
        else
        {
            l->Hidden.Set(false);
            l->Muted.Set(true);
        }
    }
    EndUndo(true);
}

// A layer from a template by its hotkey: at the pointer, or at the playhead (Alt+letter).
void CreateFromTemplateHotkey(Frame& f, const LayerTemplateInfo& info, bool atPlayhead)
{
    VXTimeline& t = *f.timeline;
    PointerToTimeAndLane(f);
    TimelineEditorPointer& p = GetTimelineEditorPointer();
    if (atPlayhead) p.time = static_cast<float>(t.GetPlayhead(false));
    if (LaneLocked(t, static_cast<int>(p.lane))) return;
    p.fitNewLayer = false;
    BeginUndo("Creating layer from template");
    const bool made = f.manager->CreateLayerFromTemplate(info.path);
    if (made) t.FinishElementDrag(true);
    EndUndo(made);
    ImGui::ClearActiveID();
}

// The first template (stock ones only, for Alt) whose hotkey letter is down.
const LayerTemplateInfo* TemplateByHeldLetter(bool stockOnly, bool pressed)
{
    for (const auto& info : GetLayerTemplates())
    {
        if (!info || info->shortcut < 0 || info->shortcut > 25 || (stockOnly && !info->stock)) continue;
        const int key = 'a' + info->shortcut;
        if (pressed ? ImGui::IsKeyPressed(key, false) : ImGui::IsKeyDown(key)) return info.get();
    }
    return nullptr;
}

void Keys(Frame& f, bool emptyArea)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    if (emptyArea)
    {
        if (IsControlDown && ImGui::IsKeyPressed(Letter('a'), false)) t.SelectByTime(0.0f, -1, true, true, {VXType_Layer});
        if (IsControlDown && ImGui::IsKeyPressed(Letter('f'), false))
        {
            // The node window of the first selected layer takes the keyboard; with no layer
            // selected, the timeline's own panel does.
            const std::vector<VLayer*> layers = t.CollectSelectedLayers();
            if (!layers.empty()) layers.front()->ContentFocusRequest = true;
            else t.ElementSearchFocusRequest = true;
        }
        // Alt+F is the main menu's File.
        if (!IsControlDown && !IsAltDown && TakeKeyPress(Letter('f'), false))
            f.manager->ScrollToTime(static_cast<float>(t.GetPlayhead(false)), FLT_MAX);
        ImVec2 nudge;
        if (!IsAltDown && GetArrowKeyNudge(nudge) && nudge.x != 0.0f) s.nudge = nudge.x > 0.0f ? 1 : -1;
        if (ImGui::IsKeyPressed(Letter('j'), false))
        {
            s.openJump = true;
            s.focusJumpField = true;
        }
        if (IsAltDown && IsShiftDown && ImGui::IsKeyPressed(Letter('m'), false)) s.markerAtPlayhead = true;
        if (IsAltDown && IsShiftDown && ImGui::IsKeyPressed(Letter('s'), false)) s.sectionAtPlayhead = true;
        if (IsAltDown && ImGui::IsKeyPressed(UiKey_Left, true))
        {
            BeginUndo("Extending left");
            ExtendSelectedLayers(f, false);
            EndUndo(true);
        }
        if (IsAltDown && ImGui::IsKeyPressed(UiKey_Right, true))
        {
            BeginUndo("Extending right");
            ExtendSelectedLayers(f, true);
            EndUndo(true);
        }
        if (IsAltDown && !IsShiftDown && !IsControlDown)
            if (const LayerTemplateInfo* info = TemplateByHeldLetter(true, true)) CreateFromTemplateHotkey(f, *info, true);
    }
    // Copy and paste act only while no text field has the keyboard.
    if (IsControlDown && !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed('c', false)) f.manager->CopyTimelineContent();
    if (IsControlDown && !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed('v', false))
    {
        PointerToTimeAndLane(f);
        BeginUndo("Pasting movables from clipboard");
        const bool pasted = f.manager->PasteTimelineContent();
        EndUndo(pasted);
    }
    if (TakeKeyPress(UiKey_Escape, false)) ClearAllSelections();
    if (IsControlDown && ImGui::IsKeyPressed(Letter('x'), false)) SplitSelectedAtPlayhead(t);
    if (IsShiftDown && !IsControlDown && !IsAltDown && ImGui::IsKeyPressed(Letter('e'), false)) CycleLayerStates(t);
    // A press the curve strip took for its selected points deletes nothing here.
    if (ImGui::IsKeyPressed(kKeyDelete, false) && !IsKeyPressClaimed(kKeyDelete))
    {
        if (!IsShiftDown) s.deleteKey = true;
        else
        {
            BeginUndo("");
            const bool deleted = DeleteSelection(f, IsControlDown ? 3 : 2);
            EndUndo(deleted);
        }
    }
}

// The drag items of the payload: each item of a collection, or the one item.
std::vector<VDragDropItem*> PayloadItems()
{
    std::vector<VDragDropItem*> items;
    VDragDropItem* payload = DragDropState().payload;
    if (auto* several = dynamic_cast<VDragDropItemCollection*>(payload)) items = several->items;
    else if (payload) items.push_back(payload);
    return items;
}

// What the lanes take: a DMX address, canvases, stage objects, device nodes, variables, and of
// the assets only those a layer plays (video, audio, Notch blocks, TouchDesigner components); a
// collection when one of its items is taken. A 3D model, script, Unreal project or point cloud
// would make a layer that shows nothing.
bool PayloadDroppable()
{
    const DragDropRecord& d = DragDropState();
    if (d.dmxUniverse != -1 && d.dmxChannel != -1) return true;
    const auto& kindOf = GetTimelineAddingHooks().assetKindOf;
    for (VDragDropItem* item : PayloadItems())
    {
        if (!item) continue;
        const int32_t k = item->DragKind;
        if (k == 2 || k == 3 || k == 4 || k == 10) return true;
        if (k != 1) continue;
        const int kind = kindOf ? kindOf(item) : -1;
        if (kind == 2 || kind == 8 || kind == 32 || kind == 1024) return true;
    }
    return false;
}

// Room made as the drop asks (Shift ripples the lane, Ctrl every lane), then the layer.
void CreateLayerWithReference(Frame& f, VDragDropItem* item, float duration, int lane)
{
    VXTimeline& t = *f.timeline;
    float time = GetTimelineEditorPointer().time;
    if (SnapToFrame()) time = RoundToFrameNearest(time, f.rate);
    BeginUndo("Creating layer with reference");
    const float askedTime = time, askedDuration = duration;
    const int askedLane = lane;
    if (t.MakeRoomForLayer(&time, &lane, &duration, IsShiftDown, IsControlDown) &&
        (time != askedTime || duration != askedDuration || lane != askedLane))
        LogMessage("Timeline", LogLevel_Info, "Adjusting setup for new layer.");
    t.CreateLayerAt(item, time, duration, lane);
    EndUndo(true);
}

// Stage-object types a mapping layer can be made for: canvas, video screen, thrower, projector,
// fixture and 3D model.
bool IsMappingActorType(int type) { return type == 0 || type == 1 || type == 3 || type == 4 || type == 6 || type == 12; }

// The words the templates for an asset kind carry in their names; a picture of format 4 also
// finds the image templates.
std::vector<std::string> AssetKeywords(int kind, int format)
{
    switch (kind)
    {
    case 2: return format == 4 ? std::vector<std::string>{"image", "video"} : std::vector<std::string>{"video"};
    case 4: return {"3d model batch"};
    case 8: return {"audio"};
    case 16: return {"lua"};
    case 32: return {"notch"};
    case 64: return {"unreal engine"};
    case 1024: return {"tox touch engine designer"};
    default: return {};
    }
}

// A drop on the lanes: onto layers (addresses, items assigned) or onto empty space (a new layer).
void Drops(Frame& f, bool hovered)
{
    DragDropRecord& d = DragDropState();
    VXTimeline& t = *f.timeline;
    const bool dmx = d.dmxUniverse != -1 && d.dmxChannel != -1;
    if (!hovered || (!d.payload && !dmx) || d.sourceWindow == kEditorWindow) return;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const bool accepted = PayloadDroppable();
    PointerToTimeAndLane(f);
    const TimelineEditorPointer& p = GetTimelineEditorPointer();
    const ImVec2 areaMin(f.origin.x, f.origin.y + f.verticalScroll);
    const ImVec2 areaMax(f.origin.x + f.width - f.scrollbar, f.origin.y + f.verticalScroll + f.visibleHeight - f.L);
    const int lane = static_cast<int>(p.lane);
    const bool locked = LaneLocked(t, lane);
    VLayer* under = TimelineManager::FindLayerAt(t.Layers.Items(), lane, p.time);
    if (!accepted || locked)
    {
        dl->AddRect(areaMin, areaMax, PaletteColorU32(14));
        return;
    }
    if (under)
    {
        const auto& rows = State().rows;
        const float y0 = f.origin.y + f.L + rows[lane].top;
        dl->AddRect(ImVec2(f.X(under->Start()), y0), ImVec2(f.X(under->Start() + under->Duration()), y0 + rows[lane].height),
                    PaletteColorU32(3));
    }
    else
        dl->AddRect(areaMin, areaMax, PaletteColorU32(3));
    if (!ImGui::IsMouseReleased(ImGuiMouseButton_Left)) return;

    std::vector<VLayer*> targets;
    if (under)
    {
        if (!under->selected) SelectOnly(t, under);
        targets = t.CollectSelectedLayers();
    }
    if (!targets.empty() && dmx)
    {
        BeginUndo("");
        for (VLayer* l : targets) l->SetDmxAddress(d.dmxUniverse, d.dmxChannel);
        EndUndo(true);
        ClearDragPayload();
        return;
    }
    if (!targets.empty())
    {
        // Assets, canvases, stage objects and devices go to the layers' reference variables;
        // variables make layer connections into them.
        std::vector<VDragDropItem*> assign, connect;
        for (VDragDropItem* item : PayloadItems())
        {
            if (!item) continue;
            const int32_t k = item->DragKind;
            if (k == 1 || k == 2 || k == 3 || k == 10) assign.push_back(item);
            if (k == 2 || k == 3 || k == 4) connect.push_back(item);
        }
        if (!assign.empty() || !connect.empty())
        {
            BeginUndo("");
            for (VDragDropItem* item : assign) t.AssignItemToLayers(item, targets);
            for (VLayer* layer : targets)
                for (VDragDropItem* item : connect)
                    if (const int made = ConnectObjectToLayer(item, *layer))
                        LogLayerConnectionsCreated(made, dynamic_cast<VVariable*>(item), layer->Name.Text());
            EndUndo(true);
        }
        return;
    }
    if (dmx)
    {
        BeginUndo("Setting dmx properties");
        t.DMX_U.Set(d.dmxUniverse);
        t.DMX_C.Set(d.dmxChannel);
        EndUndo(true);
        ClearDragPayload();
        return;
    }
    // The first item decides what is made; a layer made at once takes every item dragged with it
    // (the whole payload), so that each gets its nodes in the new layer.
    VDragDropItem* item = GetFirstDragItem();
    if (!item) return;
    VDragDropItem* everything = d.payload;
    const TimelineAddingHooks& hooks = GetTimelineAddingHooks();
    if (item->DragKind == 1)
    {
        const double length = hooks.assetLengthOf ? hooks.assetLengthOf(item) : -1.0;
        float duration = length > 0.0 ? RoundToFrameNearest(static_cast<float>(length), f.rate)
                                      : GetTimelineEditorPreferences().defaultLayerDuration;
        duration = std::max(duration, 1.0f / f.rate);
        // Templates made for this kind of asset are offered first.
        PendingTemplateChoice& choice = State().templateChoice;
        choice = PendingTemplateChoice{};
        WatchDroppedItemSlot(&choice.asset);
        std::vector<const LayerTemplateInfo*> found;
        const int kind = hooks.assetKindOf ? hooks.assetKindOf(item) : -1;
        const int format = hooks.assetFormatOf ? hooks.assetFormatOf(item) : -1;
        const std::vector<std::string> words = AssetKeywords(kind, format);
        if (!words.empty() && FindTemplatesByWords(words, found))
        {
            for (const LayerTemplateInfo* info : found) choice.candidates.push_back(info->path.string());
            choice.asset = item;
            choice.time = p.time;
            choice.lane = lane;
            choice.duration = duration;
            choice.shift = IsShiftDown;
            choice.ctrl = IsControlDown;
            choice.openNextFrame = true;
        }
        else
            CreateLayerWithReference(f, everything, duration, lane);
    }
    else if (item->DragKind == 2 || item->DragKind == 3)
    {
        // A canvas, or a stage object that can be mapped onto, is offered as a mapping layer
        // first; any other stage object makes its layer at once.
        const int actorType = item->DragKind == 3 && hooks.actorTypeOf ? hooks.actorTypeOf(item) : -1;
        const float duration = GetTimelineEditorPreferences().defaultLayerDuration;
        if (item->DragKind == 2 || IsMappingActorType(actorType))
        {
            PendingTemplateChoice& choice = State().templateChoice;
            choice = PendingTemplateChoice{};
            WatchDroppedItemSlot(&choice.mapping);
            choice.mapping = item;
            choice.time = p.time;
            choice.lane = lane;
            choice.duration = duration;
            choice.shift = IsShiftDown;
            choice.ctrl = IsControlDown;
            choice.openNextFrame = true;
        }
        else
            CreateLayerWithReference(f, everything, duration, lane);
    }
    else
        return;
    ClearDragPayload();
}
}  // namespace

void LanesInput(Frame& f)
{
    VXTimeline& t = *f.timeline;
    const ImGuiIO& io = ImGui::GetIO();
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const bool popupOpen = ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    // Empty space: one button behind everything, submitted last so that elements take the
    // pointer first.
    ImGui::SetCursorScreenPos(ImVec2(f.origin.x, f.origin.y + f.verticalScroll + f.L));
    ImGui::InvisibleButton("lanesBackground", ImVec2(std::max(1.0f, f.visibleWidth), std::max(1.0f, f.visibleHeight - f.L)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool emptyHovered = ImGui::IsItemHovered();
    if (ImGui::IsItemActivated() && ImGui::IsMouseDown(ImGuiMouseButton_Left) && !IsDragTrackingActive())
        BeginDragTracking(RubberBandOwner(), glm::vec2(io.MousePos.x, io.MousePos.y));
    if (RubberBandOurs() && ImGui::IsMouseDown(ImGuiMouseButton_Left))
        EditorDragTracker().current = glm::vec2(io.MousePos.x, io.MousePos.y);
    if (RubberBandOurs() && ImGui::IsMouseReleased(ImGuiMouseButton_Left))
    {
        if (IsDragBeyondThreshold())
        {
            const DragTracker& band = EditorDragTracker();
            t.SelectInRectangle(Corner(f, band.start), Corner(f, band.current));
        }
        EditorDragTracker() = DragTracker{};
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
    {
        ClearAllSelections();
        if (!IsAltDown && !IsControlDown)
            if (const LayerTemplateInfo* info = TemplateByHeldLetter(false, false)) CreateFromTemplateHotkey(f, *info, false);
    }
    if (emptyHovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) CreateBlankLayer(f);
    if (emptyHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    {
        PointerToTimeAndLane(f);
        if (!LaneLocked(t, static_cast<int>(GetTimelineEditorPointer().lane))) f.manager->OpenContextMenu();
    }

    const bool itemActive = ImGui::IsAnyItemActive() && !ImGui::IsItemActive();
    if (hovered && !itemActive) Keys(f, !popupOpen);
    Drops(f, hovered);
}

// The templates offered for a dropped asset.
void DrawTemplateChoice(Frame& f)
{
    PendingTemplateChoice& c = State().templateChoice;
    VXTimeline& t = *f.timeline;
    // The dropped asset or mapping target going (an undo, a reset, a peer's record) takes its
    // question away: nothing is left to make a layer of.
    const bool subjectGone = !c.asset && !c.mapping;
    if (c.openNextFrame)
    {
        c.openNextFrame = false;
        if (!subjectGone) ImGui::OpenPopup("layerFromTemplate");
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * f.u, 8.0f * f.u));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * f.u, 8.0f * f.u));
    if (ImGui::BeginPopup("layerFromTemplate"))
    {
        if (subjectGone)
        {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
            ImGui::PopStyleVar(2);
            return;
        }
        ImGui::TextDisabled("Create:");
        const int count = c.mapping ? 1 : static_cast<int>(c.candidates.size());
        if (c.mapping)
        {
            bool create = ImGui::Selectable("Mapping label", c.row == 0);
            if (!create && c.row == 0 && ImGui::IsKeyPressed(UiKey_Enter, false)) create = true;
            if (create)
            {
                BeginUndo("Creating layer");
                float time = c.time, duration = c.duration;
                int lane = c.lane;
                const float askedTime = time, askedDuration = duration;
                const int askedLane = lane;
                if (t.MakeRoomForLayer(&time, &lane, &duration, c.shift, c.ctrl) &&
                    (time != askedTime || duration != askedDuration || lane != askedLane))
                    LogMessage("Timeline", LogLevel_Info, "Adjusting setup for new layer.");
                t.CreateLayerAt(c.mapping, time, duration, lane);
                EndUndo(true);
                ImGui::CloseCurrentPopup();
            }
        }
        int chosen = -1;
        for (int i = 0; !c.mapping && i < count; ++i)
        {
            // A template's file name is drawn as whole text: a "##" in one is no label markup.
            const std::string name = std::filesystem::path(c.candidates[i]).stem().string();
            if (NameSelectable(name, i, i == c.row)) chosen = i;
        }
        if (!c.mapping && chosen < 0 && count > 0 && ImGui::IsKeyPressed(UiKey_Enter, false)) chosen = c.row;
        if (chosen >= 0)
        {
            BeginUndo("Creating layer from template");
            float time = c.time, duration = c.duration;
            int lane = c.lane;
            const float askedTime = time, askedDuration = duration;
            const int askedLane = lane;
            if (t.MakeRoomForLayer(&time, &lane, &duration, c.shift, c.ctrl) &&
                (time != askedTime || duration != askedDuration || lane != askedLane))
                LogMessage("Timeline", LogLevel_Info, "Adjusting setup for new layer.");
            // The room made (layers rippled aside, a lane added) stays when the template then
            // cannot be read: it is kept as a step of its own, or it could not be undone and the
            // peers would never hear of it.
            const UndoController* undo = GetUndoController();
            const bool roomMade = undo && undo->InTransaction() && undo->EventsWritten();
            LayerDropRecord drop;
            drop.asset = dynamic_cast<VXObject*>(c.asset);
            drop.start = time;
            drop.duration = duration;
            drop.lane = lane;
            drop.highlighted = c.row;
            const bool made = f.manager->CreateLayerFromTemplate(c.candidates[chosen], drop);
            if (made) t.FinishElementDrag(true);
            EndUndo(made || roomMade);
            ImGui::ClearActiveID();
            ImGui::CloseCurrentPopup();
        }
        if (VDragDropItem* kept = c.asset ? c.asset : c.mapping)
        {
            ImGui::Separator();
            ImGui::TextDisabled("Actions:");
            if (ImGui::Selectable("Assign to all layers"))
            {
                BeginUndo("");
                t.AssignToLayers(kept, -1);
                EndUndo(true);
            }
            if (ImGui::Selectable("Assign to all layers on this track"))
            {
                BeginUndo("");
                t.AssignToLayers(kept, c.lane);
                EndUndo(true);
            }
        }
        if (ImGui::IsKeyPressed(UiKey_Up, true)) c.row = std::max(0, c.row - 1);
        if (ImGui::IsKeyPressed(UiKey_Down, true)) c.row = std::min(std::max(0, count - 1), c.row + 1);
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}

void DrawLanesPopups(Frame& f)
{
    DrawLayerMenu(f);
    f.manager->DrawContextMenu();
    DrawTemplateChoice(f);
}

void ServeDeletion(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    if (!(s.deleteKey || s.deleteMarkers || s.deleteMode)) return;
    if (ImGui::IsAnyItemActive() && !s.deleteMarkers && !s.deleteMode)
    {
        // The key acts on the selection it was pressed on or not at all: kept for a later
        // frame, it deleted what a rubber band held at the time selected on its release.
        s.deleteKey = false;
        return;
    }
    BeginUndo("");
    bool deleted = false;
    if (s.deleteKey) deleted = DeleteSelectedKinds(t, {VXType_Section, VXType_Layer, VXType_Marker});
    else if (s.deleteMarkers) deleted = DeleteSelectedKinds(t, {VXType_Marker});
    else deleted = DeleteSelection(f, s.deleteMode);
    EndUndo(deleted);
    s.deleteKey = s.deleteMarkers = false;
    s.deleteMode = 0;
}

void DrawOverlays(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float top = f.origin.y + f.verticalScroll;
    const float bottom = top + f.visibleHeight;
    auto vline = [&](float x, ImU32 colour, float thickness) {
        dl->AddLine(ImVec2(x, top), ImVec2(x, bottom), colour, thickness);
    };
    // Snap feedback while something is dragged.
    if (s.elementInteraction || s.timeBarInteraction)
    {
        const ElementDragState& drag = GetElementDragState();
        for (float p : drag.snapPoints)
            if (f.TimeVisible(p)) vline(f.X(p), PaletteColorU32(30), 1.0f);
        // A dragged layer shows where it was when the drag began, in a colour of its own.
        if (drag.layerDrag)
            for (float p : {drag.startAtBegin, drag.startAtBegin + drag.durationAtBegin})
                if (f.TimeVisible(p)) vline(f.X(p), PaletteColorU32(9), 1.0f);
        if (s.snapped) vline(f.X(s.lastSnapTime), PaletteColorU32(3), 2.0f);
    }
    // Layer connections.
    std::vector<TimelineConnectionArrow> arrows;
    if (f.manager->GetConnectionArrows(&t, arrows))
        for (const TimelineConnectionArrow& a : arrows)
        {
            const int ls = a.source->Lane(), lt = a.target->Lane();
            if (ls < 0 || lt < 0 || ls >= static_cast<int>(s.rows.size()) || lt >= static_cast<int>(s.rows.size())) continue;
            const float y0 = f.origin.y + f.L + s.rows[ls].top + s.rows[ls].height / 2.0f;
            const float y1 = f.origin.y + f.L + s.rows[lt].top + s.rows[lt].height / 2.0f;
            DrawListArrow(dl, ImVec2(f.X(a.time), y0), ImVec2(f.X(a.time), y1), PaletteColorWithAlpha(a.paletteIndex, 1.0f), 1.0f);
        }
    // Timecode offset.
    if (t.IsTimecodeValid() && t.LastTimecodeSeconds != t.GetPlayhead(true))
    {
        const float x = f.X(t.LastTimecodeSeconds);
        dl->AddRectFilled(ImVec2(x - 1.0f, top), ImVec2(x + 1.0f, bottom), PaletteColorU32(13));
        const ImVec2 size = ImGui::CalcTextSize("TC+offset");
        const ImVec2 a(x, (top + bottom - size.y) / 2.0f - 8.0f * f.u);
        dl->AddRectFilled(a, ImVec2(a.x + size.x + 24.0f * f.u, a.y + size.y + 16.0f * f.u), PaletteColorU32(13, 0.25f));
        dl->AddText(ImVec2(a.x + 12.0f * f.u, a.y + 8.0f * f.u), PaletteColorU32(24), "TC+offset");
    }
    // The playhead.
    int colour = 3;
    if (IsTimelineDrivenExternally(&t)) colour = t.Engaged.Value() && t.IsChasingSection() ? 13 : 2;
    const bool paused = !t.IsRunning() && t.PlayState == 2;
    const float alpha = t.IsRunning() || paused ? 0.25f + 0.75f * BlinkValue() : 1.0f;
    vline(f.X(t.GetPlayhead(true)), PaletteColorU32(colour, alpha), 1.0f);
    // On an Editor machine a scrub asks the Primary to jump: the asked time is shown beside
    // the playhead until the Primary's playhead comes there.
    if (s.playheadDrag && IsEditorPlayStateEditing())
        vline(f.X(t.JumpTimecodeRequest.Value().ToSeconds(f.rate)), PaletteColorU32(4), 1.0f);
    // The rubber band.
    if (RubberBandOurs() && IsDragBeyondThreshold())
    {
        const DragTracker& band = EditorDragTracker();
        const ImVec2 a(std::min(band.start.x, band.current.x), std::min(band.start.y, band.current.y));
        const ImVec2 b(std::max(band.start.x, band.current.x), std::max(band.start.y, band.current.y));
        dl->AddRectFilled(a, b, PaletteColorU32(3, 0.25f));
        dl->AddRect(a, b, PaletteColorU32(3, 1.0f));
    }
    // Insert-time preview.
    if (s.insertTime.open)
    {
        const float x = f.X(s.insertTime.time);
        if (s.insertTime.amount != 0.0f)
        {
            const float x2 = f.X(s.insertTime.time + (s.insertTime.negative ? -s.insertTime.amount : s.insertTime.amount));
            dl->AddRectFilled(ImVec2(std::min(x, x2), top), ImVec2(std::max(x, x2), bottom),
                              PaletteColorU32(s.insertTime.negative ? 14 : 3, 0.25f));
        }
        else
            vline(x, PaletteColorU32(3), 1.0f);
    }
}
}  // namespace tleditor
