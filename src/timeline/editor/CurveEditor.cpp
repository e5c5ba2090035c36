// The curve strip of the timeline editor: the keyframe curves of the one variable open for curve
// editing on the one selected layer, drawn over the layer's span; points selected, dragged,
// added (K+click), deleted (the ends kept) and retyped; the value bounds of the curve.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/StringHelpers.h"
#include "core/util/Timecode.h"
#include "core/util/ViewZoom.h"
#include "layers/VLayer.h"
#include "graph/pins/ObjectReferencePins.h"
#include "variables/CurveValueHelpers.h"
#include "variables/V1Curve.h"
#include "variables/VIntegerVariable.h"
#include "variables/VVariable.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tleditor
{
namespace
{
constexpr int kKeyDelete = 127;
constexpr int kKeyK = 'k';

struct CurveArea
{
    float left = 0.0f;  // the area's left edge on screen
    float scroll = 0.0f;
    float pps = 1.0f;
    float top = 0.0f, bottom = 1.0f;
    float start = 0.0f, duration = 1.0f;  // the layer's span
    bool pans = false;                    // key times are fractions of the span
    float X(double t) const
    {
        const double seconds = pans ? duration * t + start : t;
        return static_cast<float>(pps * seconds) + left - scroll;
    }
    float Y(double v) const { return top + static_cast<float>(1.0 - v) * (bottom - top); }
    // A screen x as a key time.
    double TimeAt(float x) const
    {
        const double seconds = (x - left + scroll) / pps;
        return pans ? (duration != 0.0f ? (seconds - start) / duration : 0.0) : seconds;
    }
};

// The variable the strip edits: the one variable open on the one selected layer, with curves.
VVariable* EditedVariable(TimelineManager& m, VLayer*& layer)
{
    layer = nullptr;
    VXTimeline* t = m.GetFocusedTimeline();
    if (!t) return nullptr;
    layer = t->GetSingleSelectedLayer();
    if (!layer) return nullptr;
    const std::vector<VVariable*> open = layer->GetSelectedVariables();
    if (open.size() != 1 || !open.front()->CurvesDriveValue()) return nullptr;
    return open.front();
}

bool ObjectValued(int type) { return type == 16 || type == 17 || type == 18 || type == 19 || type == 89; }
bool WithoutBounds(int type)
{
    return type == 3 || type == 6 || type == 10 || ObjectValued(type);
}

void BeginEdit(V1Curve& c)
{
    if (!c.Points.snapshotTaken) c.Points.SnapshotKeys();
}

void CommitEdit(V1Curve& c)
{
    if (!c.Points.snapshotTaken) return;
    c.Points.RecordSnapshotChange();
}

// A point's drag moves the selected points of every curve of the variable along; its release
// is one edit of all of them, so that one undo step puts every curve back.
void CommitDraggedCurves(VVariable& v)
{
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    for (V1Curve* c : v.curveSet->curves) CommitEdit(*c);
    if (opened) undo->EndTransaction(true);
}

void DeselectAll(VVariable& v)
{
    for (V1Curve* c : v.curveSet->curves)
    {
        c->selected = false;
        for (size_t i = 0; i < c->KeyCount(); ++i) c->KeyAt(i).selected = false;
    }
}

bool AnyPointSelected(const VVariable& v)
{
    for (const V1Curve* c : v.curveSet->curves)
        for (size_t i = 0; i < c->KeyCount(); ++i)
            if (c->KeyAt(i).selected) return true;
    return false;
}

// Del keeps at least two keys: the first and the last stay when all are marked, and one end
// stays when all but one are.
void MarkSelectedForRemoval(VVariable& v)
{
    for (V1Curve* c : v.curveSet->curves)
    {
        const size_t n = c->KeyCount();
        size_t marked = 0, unmarked = 0;
        for (size_t i = 0; i < n; ++i)
        {
            CurveKey& k = c->KeyAt(i);
            k.markedForRemoval = k.selected;
            if (k.selected) ++marked;
            else unmarked = i;
        }
        if (n == 0) continue;
        if (marked == n)
        {
            c->KeyAt(0).markedForRemoval = false;
            c->KeyAt(n - 1).markedForRemoval = false;
        }
        else if (marked + 1 == n && n >= 2)
        {
            const bool nearStart = unmarked < n - 1 - unmarked;
            c->KeyAt(nearStart ? n - 1 : 0).markedForRemoval = false;
        }
    }
}

// A typed bound that no float holds ("1e39", "inf", "nan") would remap every key onto the
// range's end and drive the variable to no number: it is refused and the fields show the range.
void SetCurveBounds(VVariable& v, CurveEditorState& cs, const char* action)
{
    if (!std::isfinite(cs.boundsMin) || !std::isfinite(cs.boundsMax))
    {
        const auto [mn, mx] = v.GetRange(cs.boundsCurveIndex);
        cs.boundsMin = mn;
        cs.boundsMax = mx;
        return;
    }
    BeginUndo(action);
    v.SetRange({cs.boundsMin, cs.boundsMax}, cs.boundsCurveIndex);
    EndUndo(true);
}

void PointMenu(Frame& f, VVariable& v, const CurveArea& a)
{
    CurveEditorState& cs = State().curves;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * f.u, 8.0f * f.u));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * f.u, 8.0f * f.u));
    if (ImGui::BeginPopup("curve_point_editor_context_menu"))
    {
        cs.menuItemUsed = true;
        V1Curve* curve = nullptr;
        CurveKey* key = nullptr;
        for (V1Curve* c : v.curveSet->curves)
            for (size_t i = 0; i < c->KeyCount() && !key; ++i)
                if (c->KeyAt(i).selected)
                {
                    curve = c;
                    key = &c->KeyAt(i);
                }
        if (!key)
            ImGui::CloseCurrentPopup();
        else
        {
            if (ObjectValued(v.dataType))
            {
                const char* label = v.dataType == 16   ? "Viewport actor"
                                    : v.dataType == 17 ? "Canvas"
                                    : v.dataType == 18 ? "Device"
                                    : v.dataType == 19 ? "Asset"
                                                       : "Mapping";
                const bool open = BeginNameCombo(label, cs.pointObjectName);
                if (ImGui::IsItemActivated()) GatherCurvePointObjects(v, cs.pointObjectChoices);
                if (open)
                {
                    if (ImGui::Selectable("None", key->object == nullptr))
                    {
                        BeginEdit(*curve);
                        key->object = nullptr;
                        CommitEdit(*curve);
                        cs.pointObjectName = "None";
                    }
                    for (const auto& [id, name] : cs.pointObjectChoices)
                    {
                        VXObject* candidate = FindObjectById(id);
                        if (candidate && NameSelectable(name, static_cast<int>(id), key->object == candidate))
                        {
                            BeginEdit(*curve);
                            key->object = candidate;
                            CommitEdit(*curve);
                            cs.pointObjectName = name;
                        }
                    }
                    ImGui::EndCombo();
                }
            }
            const float span = cs.pointRangeMax - cs.pointRangeMin;
            ImGui::DragFloat("Value input", &cs.editedValue, 0.01f);
            if (ImGui::IsItemDeactivatedAfterEdit())
            {
                const float value = std::clamp(cs.editedValue, std::min(cs.pointRangeMin, cs.pointRangeMax),
                                               std::max(cs.pointRangeMin, cs.pointRangeMax));
                BeginEdit(*curve);
                key->value = span != 0.0f ? (value - cs.pointRangeMin) / span : 0.0;
                curve->SortKeys();
                CommitEdit(*curve);
            }
            DragTimeSeconds("Time (HMSF)", UseHmsf(), &cs.editedTime, f.rate);
            if (ImGui::IsItemDeactivatedAfterEdit())
            {
                BeginEdit(*curve);
                key->time = a.pans ? (a.duration != 0.0f ? (cs.editedTime - a.start) / a.duration : 0.0) : cs.editedTime;
                curve->SortKeys();
                CommitEdit(*curve);
            }
            if (curve->type == 1 || curve->type == 2)
            {
                ImGui::Separator();
                const int firstKind = curve->type == 1 ? 0 : 1;
                bool chosen = false;
                if (ImGui::BeginCombo("Interpolation", CurveKeyKindLabel(key->kind)))
                {
                    for (int kind = firstKind; kind <= 2; ++kind)
                        if (ImGui::Selectable(CurveKeyKindLabel(kind), kind == key->kind))
                        {
                            BeginUndo("Setting new interpolate kind for curve points");
                            BeginEdit(*curve);
                            for (size_t i = 0; i < curve->KeyCount(); ++i)
                                if (curve->KeyAt(i).selected) curve->KeyAt(i).kind = kind;
                            curve->SortKeys();
                            CommitEdit(*curve);
                            EndUndo(true);
                            chosen = true;
                        }
                    ImGui::EndCombo();
                }
                // The choice closes the point menu itself, not only the combo's list.
                if (chosen) ImGui::CloseCurrentPopup();
            }
            if (ImGui::MenuItem("Delete", "Del", false, curve->KeyCount() >= 3))
                for (size_t i = 0; i < curve->KeyCount(); ++i)
                    if (curve->KeyAt(i).selected) curve->KeyAt(i).markedForRemoval = true;
            if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}
}  // namespace

// The objects a point of the variable's curve may hold: those its own value pin offers in
// its pick list (the stage objects, canvases, devices of its device kinds, assets of its
// kinds, mapping objects), in their lists' order, without the pin's "None".
void GatherCurvePointObjects(VVariable& v, std::vector<std::pair<uint32_t, std::string>>& out)
{
    out.clear();
    auto* pin = dynamic_cast<VObjectReferenceInputBase*>(v.GetInput());
    if (!pin) return;
    pin->RebuildPickList();
    auto add = [&out](const SearchableListItem& item) {
        auto* object = static_cast<VXObject*>(const_cast<void*>(item.value));
        if (object) out.emplace_back(object->VXId(), item.label);
    };
    for (const SearchableListItem& item : pin->pickList.items) add(item);
    for (const SearchableListGroup& group : pin->pickList.groups)
        for (const SearchableListItem& item : group.items) add(item);
    pin->pickList.Clear();
}

void SettleLostPointDrag()
{
    CurveEditorState& cs = State().curves;
    if (!cs.dragButton || ImGui::GetActiveID() == cs.dragButton) return;
    // The button went undrawn while held (its variable closed, its layer deselected, maybe by
    // a peer), so Dear ImGui dropped it without a release: the edit it made is committed now,
    // or it would stay pending and be folded into the curve's next edit as one undo step.
    cs.dragButton = 0;
    cs.dragAnchor = nullptr;
    auto* v = dynamic_cast<VVariable*>(FindObjectById(cs.dragVariableId));
    if (!v || !v->curveSet) return;
    const bool pending = std::any_of(v->curveSet->curves.begin(), v->curveSet->curves.end(),
                                     [](const V1Curve* c) { return c && c->Points.snapshotTaken; });
    if (pending) CommitDraggedCurves(*v);
}

void DrawCurveStrip(Frame& f, ImVec2 size)
{
    CurveEditorState& cs = State().curves;
    const ImVec2 areaPos = ImGui::GetCursorScreenPos();
    State().layout.curveOrigin = areaPos;
    State().layout.curveSize = size;
    VLayer* layer = nullptr;
    VVariable* variable = f.manager ? EditedVariable(*f.manager, layer) : nullptr;
    cs.layer = layer;
    if (!variable || !layer || size.x <= 1.0f || size.y <= 12.0f)
    {
        cs.boundsCurveId = 0;
        ImGui::TextDisabled("Select a layer and a variable");
        return;
    }
    VVariable& v = *variable;
    const ImGuiIO& io = ImGui::GetIO();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    CurveArea a;
    a.left = areaPos.x;
    a.scroll = f.pan;
    a.pps = f.pps;
    a.top = areaPos.y + 4.0f;
    a.bottom = a.top + size.y - 8.0f;
    a.start = layer->Start();
    a.duration = layer->Duration();
    a.pans = layer->PanWithLayer.Value();
    const float right = areaPos.x + size.x;
    const float grid = f.pixelsPerTick / f.pps;
    // 1. Background, grid, name, the layer's ends.
    dl->AddRectFilled(areaPos, ImVec2(right, areaPos.y + size.y), PaletteColorU32(25));
    if (grid > 0.0f)
    {
        const long first = static_cast<long>(std::floor(f.VisibleStart() / grid));
        const long last = static_cast<long>(std::ceil((f.pan + size.x) / f.pps / grid));
        for (long i = first; i <= last; ++i)
        {
            const float x = a.left - a.scroll + static_cast<float>(i) * grid * f.pps;
            dl->AddLine(ImVec2(x, a.top), ImVec2(x, a.bottom), PaletteColorU32(1, 0.5f));
        }
    }
    const float layerLeft = a.left - a.scroll + f.pps * a.start;
    const float layerRight = layerLeft + f.pps * a.duration;
    dl->AddText(ImVec2(std::max(areaPos.x, layerLeft - 12.0f - ImGui::CalcTextSize(v.NameText()).x), a.top),
                PaletteColorU32(2), v.NameText());
    dl->AddLine(ImVec2(layerLeft, a.top), ImVec2(layerLeft, a.bottom), PaletteColorU32(2), 2.0f);
    dl->AddLine(ImVec2(layerRight, a.top), ImVec2(layerRight, a.bottom), PaletteColorU32(2), 2.0f);
    const bool inside = io.MousePos.x >= areaPos.x && io.MousePos.x < right && io.MousePos.y >= areaPos.y &&
                        io.MousePos.y < areaPos.y + size.y;
    // 2. The K+LMB cue.
    if (ImGui::IsKeyDown(kKeyK) && inside)
    {
        dl->AddCircleFilled(io.MousePos, 4.0f, PaletteColorU32(3));
        dl->AddCircle(io.MousePos, 7.0f, PaletteColorU32(3), 0, 2.0f);
    }
    auto& curves = v.curveSet->curves;
    // 3. Value bounds.
    if (!WithoutBounds(v.dataType))
    {
        V1Curve* bounds = curves.size() == 1 ? curves.front() : nullptr;
        int boundsIndex = 0;
        if (!bounds)
        {
            int selected = 0;
            for (size_t i = 0; i < curves.size(); ++i)
                if (curves[i]->selected)
                {
                    bounds = curves[i];
                    boundsIndex = static_cast<int>(i);
                    ++selected;
                }
            if (selected != 1) bounds = nullptr;
        }
        // An Integer shown as a dropdown (or as an enumeration) takes its range from its labels:
        // bounds typed here would remap its keys away from the labels they choose.
        if (auto* integer = dynamic_cast<VIntegerVariable*>(&v); integer && (integer->Appearance() == 1 || integer->Kind() != 0))
            bounds = nullptr;
        if (bounds)
        {
            // The edit copies follow the variable's range whenever neither field is being edited,
            // so that a range changed elsewhere (its settings, an undo) is what an edit starts from.
            if (bounds->VXId() != cs.boundsCurveId || !cs.boundsEditing)
            {
                cs.boundsCurveId = bounds->VXId();
                cs.boundsCurveIndex = boundsIndex;
                const auto [mn, mx] = v.GetRange(boundsIndex);
                cs.boundsMin = mn;
                cs.boundsMax = mx;
            }
            const float w = 64.0f * UiScale;
            ImGui::SetCursorScreenPos(ImVec2(right - w, a.top));
            ImGui::SetNextItemWidth(w);
            ImGui::DragFloat("Max##selectedCurveMax", &cs.boundsMax, 0.01f, 0.0f, 0.0f, "%.3f");
            bool editing = ImGui::IsItemActive();
            if (ImGui::IsItemDeactivatedAfterEdit()) SetCurveBounds(v, cs, "Setting max curve bounds");
            ImGui::SetCursorScreenPos(ImVec2(right - w, a.bottom - ImGui::GetFrameHeight()));
            ImGui::SetNextItemWidth(w);
            ImGui::DragFloat("Min##selectedCurveMin", &cs.boundsMin, 0.01f, 0.0f, 0.0f, "%.3f");
            editing = editing || ImGui::IsItemActive();
            if (ImGui::IsItemDeactivatedAfterEdit()) SetCurveBounds(v, cs, "Setting min curve bounds");
            cs.boundsEditing = editing;
        }
        else
        {
            cs.boundsCurveId = 0;
            cs.boundsEditing = false;
        }
    }
    // 4. Points.
    cs.menuItemUsed = false;
    bool moved = false;
    bool openPointMenu = false;
    for (size_t ci = 0; ci < curves.size(); ++ci)
    {
        V1Curve* c = curves[ci];
        ImGui::PushID(static_cast<int>(c->VXId()));
        for (size_t ki = c->KeyCount(); ki-- > 0;)
        {
            CurveKey& k = c->KeyAt(ki);
            const float x = a.X(k.time), y = a.Y(k.value);
            k.hovered = false;
            // A point's button exists only under the pointer or while it is dragged (up to the
            // frame of the release, which ends the edit): a thousand keys in view cost a
            // distance test each. The dragged point keeps its button when the drag takes it
            // past the strip's edge, or its release would never commit the edit.
            ImGui::PushID(&k);
            const bool dragged = cs.dragAnchor == &k && ImGui::GetActiveID() == ImGui::GetID("pt");
            const bool near = std::fabs(io.MousePos.x - x) <= 4.0f && std::fabs(io.MousePos.y - y) <= 4.0f;
            if (!dragged && (!near || x < areaPos.x - 4.0f || x > right + 4.0f))
            {
                ImGui::PopID();
                continue;
            }
            ImGui::SetCursorScreenPos(ImVec2(x - 4.0f, y - 4.0f));
            ImGui::InvisibleButton("pt", ImVec2(8, 8), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
            k.hovered = ImGui::IsItemHovered();
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
            {
                if (!IsShiftDown)
                {
                    if (!k.selected)
                    {
                        DeselectAll(v);
                        k.selected = true;
                    }
                }
                else
                {
                    k.selected = !k.selected;
                    v.DeselectOtherCurves(c);
                }
                f.manager->PrepareCurvePointDrag(&v, &k);
                cs.dragButton = ImGui::GetItemID();
                cs.dragVariableId = v.VXId();
                c->selected = true;
            }
            if (ImGui::IsItemDeactivated())
            {
                CommitDraggedCurves(v);
                cs.dragButton = 0;
            }
            if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f) && !IsShiftDown && !IsControlDown &&
                (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) && cs.dragAnchor == &k)
            {
                BeginEdit(*c);
                k.value = std::clamp(k.value - io.MouseDelta.y / (a.bottom - a.top), 0.0, 1.0);
                cs.dragTime += io.MouseDelta.x / f.pps;
                float snap = 0.0f;
                const double mouseTime = a.TimeAt(io.MousePos.x);
                if (SnapTime(f, cs.dragTime, snap))
                    k.time = a.pans ? (a.duration != 0.0f ? (snap - a.start) / a.duration : 0.0) : snap;
                else
                    k.time = mouseTime;
                char tip[64];
                const double seconds = a.pans ? a.duration * k.time + a.start : k.time;
                if (UseHmsf()) CopyTextToBuffer(tip, sizeof tip, TimeText(seconds));
                else std::snprintf(tip, sizeof(tip), "[%s%.3f]", seconds < 0 ? "-" : "", std::fabs(seconds));
                ImGui::SetTooltip("%s", tip);
                moved = true;
            }
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
            {
                DeselectAll(v);
                k.selected = true;
                c->selected = true;
                const auto [mn, mx] = v.GetRange(static_cast<int>(ci));
                cs.pointRangeMin = mn;
                cs.pointRangeMax = mx;
                cs.pointObjectName = k.object ? k.object->GetName() : "None";
                cs.editedValue = static_cast<float>(mn + k.value * (mx - mn));
                cs.editedTime = static_cast<float>(a.pans ? a.duration * k.time + a.start : k.time);
                openPointMenu = true;
            }
            ImGui::PopID();
        }
        ImGui::PopID();
    }
    if (moved && cs.dragAnchor)
    {
        size_t offset = 0;
        for (V1Curve* c : curves)
        {
            bool changed = false;
            for (size_t ki = 0; ki < c->KeyCount(); ++ki)
            {
                CurveKey& k = c->KeyAt(ki);
                if (!k.selected || &k == cs.dragAnchor || offset >= cs.dragOffsets.size()) continue;
                BeginEdit(*c);
                k.time = cs.dragAnchor->time + cs.dragOffsets[offset].first;
                k.value = std::clamp(cs.dragAnchor->value + cs.dragOffsets[offset].second, 0.0, 1.0);
                ++offset;
                changed = true;
            }
            if (changed || c->Points.snapshotTaken) c->SortKeys();
        }
    }
    // Opened here, outside the point's id, where the menu is drawn.
    if (openPointMenu) ImGui::OpenPopup("curve_point_editor_context_menu");
    PointMenu(f, v, a);
    // 6. The area itself.
    ImGui::SetCursorScreenPos(areaPos);
    const bool widgetActive = ImGui::IsAnyItemActive();
    if (!widgetActive && !cs.menuItemUsed)
    {
        ImGui::InvisibleButton("curveeditor.button", size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
        const bool hovered = ImGui::IsItemHovered();
        const double time = a.TimeAt(io.MousePos.x);
        const double clamped = a.pans ? std::clamp(time, 0.0, 1.0) : time;
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
        {
            if (ImGui::IsKeyDown(kKeyK))
            {
                BeginUndo("Adding curve point");
                v.AddKeyAtTime(static_cast<float>(clamped));
                EndUndo(true);
            }
            else
            {
                DeselectAll(v);
                BeginDragTracking(&cs, glm::vec2(io.MousePos.x, io.MousePos.y));
            }
        }
        if (hovered && io.MouseWheel != 0.0f)
        {
            bool anySelected = false;
            for (V1Curve* c : curves)
                for (size_t i = 0; i < c->KeyCount(); ++i) anySelected = anySelected || c->KeyAt(i).selected;
            if (anySelected)
            {
                BeginUndo("Curve editing");
                for (V1Curve* c : curves)
                {
                    bool changed = false;
                    for (size_t i = 0; i < c->KeyCount(); ++i)
                    {
                        CurveKey& k = c->KeyAt(i);
                        if (!k.selected) continue;
                        if (!changed) c->Points.SnapshotKeys();
                        changed = true;
                        if (IsControlDown) k.time += a.pans && a.duration != 0.0f ? io.MouseWheel / a.duration : io.MouseWheel;
                        else k.value = std::clamp(k.value + io.MouseWheel * 0.01, 0.0, 1.0);
                    }
                    if (changed)
                    {
                        c->SortKeys();
                        CommitEdit(*c);
                    }
                }
                EndUndo(true);
            }
        }
        if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        {
            GetTimelineEditorPointer().time = static_cast<float>(a.pans ? a.duration * clamped + a.start : time);
            BeginUndo("Adding curve point");
            v.AddKeyAtTime(static_cast<float>(clamped));
            EndUndo(true);
        }
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
        {
            GetTimelineEditorPointer().time = static_cast<float>(a.pans ? a.duration * clamped + a.start : time);
            ImGui::OpenPopup("curve_section_editor_context_menu");
        }
        // Only while the editor has the keyboard: Del pressed in another window (deleting nodes
        // or stage objects there) is not meant for the points selected here.
        // A press that finds points selected is theirs: the lanes below, drawn after the strip,
        // leave it alone instead of deleting the selected layer with its points.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && ImGui::IsKeyPressed(kKeyDelete, true))
        {
            if (AnyPointSelected(v)) ClaimKeyPress(kKeyDelete);
            MarkSelectedForRemoval(v);
        }
    }
    if (ImGui::BeginPopup("curve_section_editor_context_menu"))
    {
        const float pointer = GetTimelineEditorPointer().time;
        const double pointerKey = a.pans ? (a.duration != 0.0f ? (pointer - a.start) / a.duration : 0.0) : pointer;
        if (ImGui::MenuItem("Add point on playhead"))
        {
            BeginUndo("Creating key frame");
            v.SyncCurveSpans();
            const bool anySelected =
                std::any_of(curves.begin(), curves.end(), [](const V1Curve* c) { return c->selected; });
            for (size_t i = 0; i < curves.size(); ++i)
            {
                V1Curve* c = curves[i];
                if (anySelected && !c->selected) continue;
                const auto [mn, mx] = v.GetRange(static_cast<int>(i));
                const double value = mx == mn ? 0.0 : std::clamp((c->lastValue - mn) / (mx - mn), 0.0, 1.0);
                const double key[2] = {c->lastTime, value};
                // An object curve's key holds what the curve holds now; a key it lands on keeps
                // its own object.
                const CurveKey* near = c->KeyNear(c->lastTime);
                c->SetKey(key, near ? near->object : c->lastObject);
            }
            EndUndo(true);
        }
        if (ImGui::MenuItem("Add point here", "K+LMB"))
        {
            BeginUndo("Adding curve point");
            v.AddKeyAtTime(static_cast<float>(pointerKey));
            EndUndo(true);
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Reset curve")) v.ResetCurves();
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // The rubber band over the points.
    DragTracker& band = EditorDragTracker();
    if (band.sourceWindow == &cs)
    {
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) band.current = glm::vec2(io.MousePos.x, io.MousePos.y);
        const ImVec2 p0(std::min(band.start.x, band.current.x), std::min(band.start.y, band.current.y));
        const ImVec2 p1(std::max(band.start.x, band.current.x), std::max(band.start.y, band.current.y));
        if (ImGui::IsMouseReleased(ImGuiMouseButton_Left))
        {
            if (IsDragBeyondThreshold())
            {
                if (!IsShiftDown && !IsControlDown) DeselectAll(v);
                for (V1Curve* c : curves)
                    for (size_t i = 0; i < c->KeyCount(); ++i)
                    {
                        CurveKey& k = c->KeyAt(i);
                        const float x = a.X(k.time), y = a.Y(k.value);
                        if (x < p0.x || x > p1.x || y < p0.y || y > p1.y) continue;
                        k.selected = IsControlDown ? !k.selected : true;
                        c->selected = true;
                    }
            }
            band = DragTracker{};
        }
        else
        {
            dl->AddRectFilled(p0, p1, PaletteColorU32(3, 0.25f));
            dl->AddRect(p0, p1, PaletteColorU32(3, 1.0f));
        }
    }
    // 7. Marked points go.
    bool marked = false;
    for (V1Curve* c : curves)
        for (size_t i = 0; i < c->KeyCount(); ++i) marked = marked || c->KeyAt(i).markedForRemoval;
    if (marked)
    {
        BeginUndo("Removing curve points");
        v.RemoveMarkedKeys();
        EndUndo(true);
    }
    // 8. The curves.
    dl->PushClipRect(areaPos, ImVec2(right, areaPos.y + size.y), true);
    for (size_t i = 0; i < curves.size(); ++i)
        DrawCurve(dl, v, static_cast<int>(i), glm::vec2(a.left, a.top), a.top, a.bottom, a.scroll, a.pps, size.x,
                  glm::vec2(a.start, a.duration), a.pans, f.manager->CurvesExtra && curves[i]->selected);
    // The current value of each selected curve where the layer's time is now.
    if (f.manager->CurvesExtra)
        for (size_t i = 0; i < curves.size(); ++i)
        {
            const V1Curve* c = curves[i];
            if (!c->selected) continue;
            const auto [mn, mx] = v.GetRange(static_cast<int>(i));
            const double fraction = mx != mn ? (c->lastValue - mn) / (mx - mn) : 0.0;
            CurveEvaluation now;
            now.value = c->lastValue;
            now.object = c->lastObject;
            DrawCurveValueLabel(dl, v, static_cast<int>(i), glm::vec2(a.X(c->lastTime), a.Y(std::clamp(fraction, 0.0, 1.0))),
                                now, false);
        }
    dl->PopClipRect();
    // 9. Middle-button pan; the wheel zooms unless it edits points.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
    {
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f) && f.timeline->View) f.timeline->View->pan.x -= io.MouseDelta.x;
        bool anySelected = false;
        for (V1Curve* c : curves)
            for (size_t i = 0; i < c->KeyCount(); ++i) anySelected = anySelected || c->KeyAt(i).selected;
        if (!anySelected && io.MouseWheel != 0.0f && f.timeline->View)
        {
            // A level a whole notch: the parts of a notch a touch pad reports add up across
            // frames, kept by the strip's window, and a frame's several notches take as many.
            float& rest = *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("zoomWheelRest"), 0.0f);
            const int notches = TakeWheelNotches(io.MouseWheel, rest);
            int level = static_cast<int>(f.timeline->View->zoom);
            float pan = f.timeline->View->pan.x;
            if (notches != 0 && StepZoomLevel(notches, io.MousePos.x, areaPos.x, level, pan))
            {
                f.timeline->View->zoom = static_cast<float>(level);
                f.timeline->View->pan.x = pan;
            }
        }
    }
}
}  // namespace tleditor

void TimelineManager::PrepareCurvePointDrag(VVariable* variable, CurveKey* point)
{
    tleditor::CurveEditorState& cs = tleditor::State().curves;
    cs.dragOffsets.clear();
    cs.dragAnchor = point;
    if (!variable || !point || !variable->curveSet) return;
    VLayer* layer = cs.layer;
    const bool pans = layer && layer->PanWithLayer.Value();
    cs.dragTime = static_cast<float>(pans ? layer->Duration() * point->time + layer->Start() : point->time);
    BeginElementDrag(FocusedTimeline, tleditor::kElementSnapKinds, nullptr);
    for (V1Curve* c : variable->curveSet->curves)
        for (size_t i = 0; i < c->KeyCount(); ++i)
        {
            const CurveKey& k = c->KeyAt(i);
            if (k.selected && &k != point) cs.dragOffsets.push_back({k.time - point->time, k.value - point->value});
        }
}
