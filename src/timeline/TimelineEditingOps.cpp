// Operations that change many elements of a timeline at once: the element filter, deleting the
// selection, removing and reordering lanes, making room for a new layer, inserting and
// removing time, and handing a dropped item to the layers' reference variables.
#include "timeline/VXTimeline.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "core/util/SmallDataHelpers.h"
#include "core/util/StringHelpers.h"
#include "layers/VLayer.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "timeline/TimelineAdding.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "timeline/editor/TimelineListEditing.h"
#include "core/util/TextConversion.h"

#include <algorithm>
#include <cctype>

namespace
{

void SetLayerStart(VLayer* layer, float start)
{
    glm::vec3 p = layer->Position.current;
    p.x = start;
    layer->Position.Store(p);
}

void SetLayerDuration(VLayer* layer, float duration)
{
    glm::vec3 s = layer->Size.current;
    s.x = duration;
    layer->Size.Store(s);
}

void SetSectionRange(VXSection* section, float start, float duration)
{
    glm::vec3 p = section->Position.current;
    p.x = start;
    p.y = duration;
    section->Position.Store(p);
}

// Removing the span [at, end) from an element [s, e]: what it spans is cut out, what starts
// inside the span moves to its start, what lies after moves earlier by the span; nothing
// starts before 0. This maps every time onto the shortened timeline in order, so elements that
// lay apart still lie apart. An element the cut leaves shorter than a second goes (kGone), as
// one a drag cuts that short does: stretched back to a second it would lie over the next one.
enum class SpanCut
{
    kUntouched,
    kReshaped,
    kGone,
};

SpanCut RemoveSpan(float at, float end, float& s, float& duration)
{
    const float e = s + duration;
    const float before = duration;
    if (e <= at) return SpanCut::kUntouched;
    const float span = end - at;
    if (s >= end)
    {
        s -= span;
    }
    else if (s < at)
    {
        duration = (at - s) + std::max(0.0f, e - end);
    }
    else
    {
        s = at;
        duration = std::max(0.0f, e - end);
    }
    s = std::max(0.0f, s);
    // A short element the cut did not shorten (a split's half, one read from a file) stays.
    return duration < 1.0f && duration < before ? SpanCut::kGone : SpanCut::kReshaped;
}

// The ids of the drag kinds a reference variable can take.
constexpr int kTimelineEditingOpsDragAsset = 1;
constexpr int kTimelineEditingOpsDragCanvas = 2;
constexpr int kTimelineEditingOpsDragStageObject = 3;
constexpr int kTimelineEditingOpsDragDevice = 10;
} // namespace

// ---- filter ---------------------------------------------------------------------------------------

void VXTimeline::ApplyElementFilter()
{
    std::vector<VXTimelineElement*> elements;
    for (VXSection* s : Sections.Items()) elements.push_back(s);
    for (VLayer* l : Layers.Items()) elements.push_back(l);
    for (VMarker* m : Markers.Items()) elements.push_back(m);
    if (ElementFilter.empty())
    {
        for (VXTimelineElement* e : elements) e->matchesSearch = true;
        return;
    }
    // An empty word (two spaces in a row) is kept and matches every name.
    const std::vector<std::string> words = SplitByString(LowerCaseUtf8(ElementFilter), " ");
    for (VXTimelineElement* e : elements)
        e->matchesSearch = CountMatchingWords(words, LowerCaseUtf8(e->Name.Text())) == words.size();
}

// ---- deleting -------------------------------------------------------------------------------------

int VXTimeline::DeleteSelected(std::vector<int> kinds)
{
    int removed = 0;
    if (ListsKind(kinds, VXType_Layer))
        for (VLayer* layer : std::vector<VLayer*>(Layers.Items()))
            if (layer->selected)
            {
                RemoveLayer(layer);
                ++removed;
            }
    if (ListsKind(kinds, VXType_Marker))
        for (VMarker* marker : std::vector<VMarker*>(Markers.Items()))
            if (marker->selected || marker->pendingDelete)
            {
                RemoveMarker(marker);
                ++removed;
            }
    if (ListsKind(kinds, VXType_Section))
        for (VXSection* section : std::vector<VXSection*>(Sections.Items()))
            if (section->selected)
            {
                RemoveSection(section);
                ++removed;
            }
    kinds.clear();
    return removed;
}

// ---- lanes ------------------------------------------------------------------------------------------

void VXTimeline::RemoveLane(int lane)
{
    if (Lanes.Size() <= 1 || lane < 0 || static_cast<size_t>(lane) >= Lanes.Size()) return;
    std::vector<VLayer*> onLane;
    for (VLayer* layer : Layers.Items())
    {
        if (layer->Lane() == lane) onLane.push_back(layer);
        else if (layer->Lane() > lane)
        {
            glm::vec3 p = layer->Position.current;
            p.y -= 1.0f;
            layer->Position.Set(p);
            layer->BeginDrag();
        }
    }
    for (VLayer* layer : onLane) RemoveLayer(layer);
    TimelineLane* gone = Lanes.Items()[static_cast<size_t>(lane)];
    Lanes.Erase(static_cast<size_t>(lane));
    if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectRemoved(*gone);
    RemoveObject(gone);
    SortLayers();
}

void VXTimeline::MoveLane(int fromRow, int toRow)
{
    const int n = static_cast<int>(Lanes.Size());
    if (fromRow == toRow || fromRow < 0 || toRow < 0 || fromRow >= n || toRow >= n) return;
    // Which old row each row shows after the move.
    std::vector<int> rows(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) rows[static_cast<size_t>(r)] = r;
    rows.erase(rows.begin() + fromRow);
    rows.insert(rows.begin() + toRow, fromRow);

    struct LaneContent
    {
        bool disabled, locked, expanded, muted;
        std::string name;
        std::vector<VLayer*> layers;
    };
    // Everything is read before anything is written.
    std::vector<LaneContent> contents;
    for (int lane = 0; lane < n; ++lane)
    {
        TimelineLane* l = Lanes.Items()[static_cast<size_t>(lane)];
        LaneContent c{l->Disabled.current, l->Locked.current, l->Expanded.current, l->Muted.current, l->Name.Text(), {}};
        for (VLayer* layer : Layers.Items())
            if (layer->Lane() == lane) c.layers.push_back(layer);
        contents.push_back(std::move(c));
    }

    ScopedUndoStep step("");
    for (int r = 0; r < n; ++r)
    {
        const int oldRow = rows[static_cast<size_t>(r)];
        if (oldRow == r) continue;
        const int newLane = n - 1 - r;
        const LaneContent& c = contents[static_cast<size_t>(n - 1 - oldRow)];
        TimelineLane* target = Lanes.Items()[static_cast<size_t>(newLane)];
        target->Disabled.Set(c.disabled);
        target->Locked.Set(c.locked);
        target->Expanded.Set(c.expanded);
        target->Muted.Set(c.muted);
        target->Name.SetAndCommit(c.name);
        for (VLayer* layer : c.layers)
        {
            glm::vec3 p = layer->Position.current;
            p.y = static_cast<float>(newLane);
            layer->Position.Set(p);
            layer->BeginDrag();
        }
    }
    SortLayers();
}

bool VXTimeline::CanShiftLanes(float offset) const
{
    for (VLayer* layer : Layers.Items())
    {
        if (!layer->selected) continue;
        const float lane = static_cast<float>(layer->Lane()) + offset;
        if (lane >= static_cast<float>(Lanes.Size()) || lane < 0.0f) return false;
    }
    return true;
}

// ---- room for a layer -----------------------------------------------------------------------------

bool VXTimeline::MakeRoomForLayer(float* time, int* lane, float* length, bool ripple, bool allLanes)
{
    if (!time || !lane || !length) return false;
    if (!ripple)
    {
        FindLayerPlacement(*time, *length, *lane, {});
        return true;
    }
    if (*length < 0.0f) *length = GetTimelineEditorPreferences().defaultLayerDuration;
    const float t = *time;
    const float end = t + *length;
    bool found = false;
    float first = 0.0f;
    for (VLayer* layer : Layers.Items())
    {
        if (layer->Lane() != *lane) continue;
        // A layer that begins where the new one does is in the way as much as one that
        // begins inside its span.
        const float s = layer->Start();
        if (s >= t && s < end && (!found || s < first))
        {
            first = s;
            found = true;
        }
    }
    if (!found) return true;
    // The ripple moves what lies after the time; a locked layer, a layer of a locked lane or a
    // locked marker stays where it is, so the shift is refused whole (closing up to a locked
    // element would lay the moved ones over it) and the new layer finds a free place instead.
    const auto moves = [&](const VLayer& layer) { return layer.Start() >= t && (allLanes || layer.Lane() == *lane); };
    bool blocked = false;
    for (VLayer* layer : Layers.Items())
        if (moves(*layer) && (layer->Locked.Value() || GetLaneFlag(layer->Lane(), kLaneLockedPropertyId))) blocked = true;
    if (allLanes)
        for (VMarker* marker : Markers.Items())
            if (marker->Time() >= t && marker->Locked.Value()) blocked = true;
    if (blocked)
    {
        LogMessage("Timeline", LogLevel_Warning,
                   allLanes ? "Cannot shift timeline. One or more layers to the right are locked."
                            : "Cannot shift track. One or more layers to the right are locked.");
        FindLayerPlacement(*time, *length, *lane, {});
        return true;
    }
    const float shift = end - first;
    for (VLayer* layer : Layers.Items())
    {
        if (!moves(*layer)) continue;
        glm::vec3 p = layer->Position.current;
        p.x += shift;
        layer->Position.Set(p);
        layer->BeginDrag();
    }
    if (allLanes)
        for (VMarker* marker : Markers.Items())
        {
            if (marker->Time() < t) continue;
            glm::vec3 p = marker->Position.current;
            p.x += shift;
            marker->Position.Set(p);
            marker->BeginDrag();
        }
    SortLayers();
    SortMarkers();
    return true;
}

// ---- inserting and removing time ------------------------------------------------------------------

void VXTimeline::InsertTime(float* atIn, float* amountIn)
{
    if (!atIn || !amountIn || *amountIn == 0.0f) return;
    const float at = std::max(0.0f, *atIn);
    const float amount = *amountIn;
    // Removal takes out [at, spanEnd).
    const float spanEnd = at - amount;

    ClearSelection();
    ScopedUndoStep step("");

    // The new range [s, s + d] of an element.
    auto reshape = [&](float& s, float& d) {
        if (amount < 0.0f) return RemoveSpan(at, spanEnd, s, d);
        // What ends at the insertion point stays and what begins there moves on, as a marker
        // there does: two elements that meet there part, neither stretched over the other.
        if (s + d <= at) return SpanCut::kUntouched;
        if (s >= at) s += amount;
        else d += amount;  // it spans the insertion point
        return SpanCut::kReshaped;
    };
    std::vector<VLayer*> goneLayers;
    for (VLayer* layer : Layers.Items())
    {
        float s = layer->Start();
        float d = layer->Duration();
        const SpanCut cut = reshape(s, d);
        if (cut == SpanCut::kUntouched) continue;
        if (cut == SpanCut::kGone)
        {
            goneLayers.push_back(layer);
            continue;
        }
        SetLayerStart(layer, s);
        SetLayerDuration(layer, d);
        SelectElement(layer);
    }
    std::vector<VXSection*> goneSections;
    for (VXSection* section : Sections.Items())
    {
        float s = section->Start();
        float d = section->Duration();
        const SpanCut cut = reshape(s, d);
        if (cut == SpanCut::kUntouched) continue;
        if (cut == SpanCut::kGone)
        {
            goneSections.push_back(section);
            continue;
        }
        SetSectionRange(section, s, d);
        SelectElement(section);
    }
    for (VLayer* layer : goneLayers)
    {
        LogMessage("Timeline", LogLevel_Info, "Removing \"%s\"", layer->Name.Text());
        RemoveLayer(layer);
    }
    for (VXSection* section : goneSections)
    {
        LogMessage("Timeline", LogLevel_Info, "Removing \"%s\"", section->Name.Text());
        RemoveSection(section);
    }
    for (VMarker* marker : Markers.Items())
    {
        float t = marker->Time();
        if (t < at) continue;
        if (amount > 0.0f) t += amount;
        else t = t >= spanEnd ? t + amount : at;
        glm::vec3 p = marker->Position.current;
        p.x = std::max(0.0f, t);
        marker->Position.Store(p);
        marker->Position.Commit();
        marker->BeginDrag();
    }

    FinishElementDrag(true);
    ResolveSectionOverlaps();
    ClearSelection();
}

// ---- dropped items --------------------------------------------------------------------------------

void VXTimeline::AssignItemToLayers(VDragDropItem* item, const std::vector<VLayer*>& layers)
{
    if (!item) return;
    const auto& take = GetTimelineAddingHooks().takeReference;
    if (!take) return;
    for (VLayer* layer : layers)
    {
        if (!layer || !layer->variables) continue;
        for (VVariableSubList* group : layer->variables->GroupList())
            for (VVariable* variable : group->Variables())
            {
                const int type = variable->dataType;
                bool candidate = false;
                bool quiet = false;
                switch (item->DragKind)
                {
                case kTimelineEditingOpsDragAsset: candidate = type == VariableType_Asset; break;
                case kTimelineEditingOpsDragCanvas:
                    candidate = type == VariableType_Canvas || type == VariableType_Mapping;
                    quiet = type == VariableType_Mapping;
                    break;
                case kTimelineEditingOpsDragStageObject: candidate = type == VariableType_ViewportObject || type == VariableType_Mapping; break;
                case kTimelineEditingOpsDragDevice: candidate = type == VariableType_Device; break;
                default: break;
                }
                if (!candidate || !take(*variable, item)) continue;
                if (!quiet) LogMessage("Variable", LogLevel_Info, "Replacing reference for \"%s\"", variable->NameText());
            }
    }
}

void VXTimeline::AssignToLayers(VDragDropItem* item, int lane)
{
    std::vector<VLayer*> layers;
    for (VLayer* layer : Layers.Items())
        if (lane == -1 || layer->Lane() == lane) layers.push_back(layer);
    if (!layers.empty()) AssignItemToLayers(item, layers);
}
