// Where a timeline's layers, sections and markers lie: the end of a drag (overlaps cut or
// removed, pushed layers finding another lane), where a new layer goes, snapping, the split at
// the playhead, single removals with their undo records, fitting the duration and the edge
// grab of a resize.
//
// Contents: drag end and overlaps; placement and snapping; split; removals; duration; edge grab.
#include "timeline/VXTimeline.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/SmallDataHelpers.h"
#include "core/util/StringHelpers.h"
#include "core/util/Timecode.h"
#include "core/util/ViewZoom.h"
#include "layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "platform/OutsideJson.h"
#include "timeline/TimelineCreation.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "timeline/editor/TimelineManager.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
// The nearest distance found so far starts here.
constexpr float kFarAway = 340282336.0f;
// Durations closer than this to the asked one are kept as asked.
constexpr float kDurationTolerance = 4.37114e-05f;

VXObject* AsObject(VLayer* layer) { return static_cast<VXTimelineElement*>(layer); }

float LayerEnd(const VLayer* layer) { return layer->Start() + layer->Duration(); }

// The moved range [S, E] applied to another element's range [l, g]; true when it changed it.
// The first rule that fits is taken; touching ends are no overlap.
bool CutByMovedRange(float& l, float& g, float S, float E)
{
    if (g < S || l > E) return false;
    if (l >= S && g > S)
    {
        if (E > l)
        {
            l = E;
            return true;
        }
        return false;
    }
    if (S < g && g <= E)
    {
        g = S;
        return true;
    }
    if (l >= S && g <= E)
    {
        l = E;
        g = S;
        return true;
    }
    if (l < S && g > E)
    {
        g = S;
        return true;
    }
    return false;
}

// Layers of the timeline and the pending ones that lie on a lane.
std::vector<VLayer*> LayersOnLane(const std::vector<VLayer*>& layers, const std::vector<VLayer*>& pending, int lane)
{
    std::vector<VLayer*> result;
    for (VLayer* l : layers)
        if (l && l->Lane() == lane) result.push_back(l);
    for (VLayer* l : pending)
        if (l && l->Lane() == lane) result.push_back(l);
    return result;
}

// Takes `candidate` when nearer to `to` than the snap reach and the best so far.
void Consider(float candidate, float to, float reach, float& best, float& result)
{
    const float distance = std::fabs(candidate - to);
    if (distance < reach && distance < best)
    {
        best = distance;
        result = candidate;
    }
}

float OnWholeFrames(float value)
{
    const float rate = std::max(1.0f, GetProjectTimecodeRate());
    return std::floor(rate * value + 0.5f) / rate;
}

// A layer that is being dragged or resized never settles shorter than a second, however far
// its edge went. Every other layer keeps its length: a short half of a split or a short layer
// read from a file is not stretched over the layer after it.
constexpr float kShortestLayer = 1.0f;

void CommitLayerPlace(VLayer* layer)
{
    const bool edited = layer->dragging || layer->resizing || layer->followsResize;
    if (edited && layer->Duration() < kShortestLayer)
    {
        glm::vec3 size = layer->Size.current;
        size.x = kShortestLayer;
        layer->Size.Store(size);
    }
    layer->Position.Commit();
    layer->Size.Commit();
    layer->BeginDrag();
    layer->resizing = false;
    layer->followsResize = false;
}

void SetLayerLane(VLayer* layer, int lane)
{
    glm::vec3 p = layer->Position.current;
    p.y = static_cast<float>(lane);
    layer->Position.Store(p);
}

void RecordRemoved(VXObject& object)
{
    if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectRemoved(object);
}

template <class T>
void EraseWithRecord(VXObjectCollectionProperty<T>& collection, T* item)
{
    const auto& items = collection.Items();
    const auto it = std::find(items.begin(), items.end(), item);
    if (it != items.end()) collection.Erase(static_cast<size_t>(it - items.begin()));
}

void StartContentRefresh()
{
    if (TimelineManager* manager = GetTimelineManager()) manager->ContentRefreshCountdown = 2;
}
} // namespace

// ---- drag end and overlaps --------------------------------------------------------------------

void VXTimeline::FinishElementDrag(bool resolveOverlaps)
{
    for (VMarker* marker : Markers.Items())
    {
        marker->Position.Commit();
        marker->BeginDrag();
    }
    SortMarkers();
    if (resolveOverlaps) ResolveLayerOverlaps();
    else ResolveLaneChanges();
    SortLayers();
}

void VXTimeline::ResolveSectionOverlaps()
{
    std::vector<VXSection*> moved, others;
    for (VXSection* s : Sections.Items()) (s->selected ? moved : others).push_back(s);
    ResolveSectionOverlaps(moved, others);
}

void VXTimeline::ResolveSectionOverlaps(VXSection& moved)
{
    std::vector<VXSection*> others;
    for (VXSection* s : Sections.Items())
        if (s != &moved) others.push_back(s);
    ResolveSectionOverlaps({&moved}, others);
}

void VXTimeline::ResolveSectionOverlaps(const std::vector<VXSection*>& moved, const std::vector<VXSection*>& others)
{
    if (moved.empty()) return;

    std::vector<VXSection*> doomed;
    for (VXSection* other : others)
    {
        // The lock keeps a section's place and length: a moved section laid over it cuts or
        // removes nothing of it, and the two overlap until one of them is moved.
        if (other->Locked.Value()) continue;
        float l = other->Start();
        float g = other->End();
        bool changed = false;
        for (VXSection* m : moved) changed |= CutByMovedRange(l, g, m->Start(), m->End());
        // Only a section that a moved one cut goes: one shorter than a second that nothing
        // touched (a file may hold one) keeps its place.
        if (!changed) continue;
        if (g <= l || g - l < 1.0f)
        {
            doomed.push_back(other);
        }
        else
        {
            glm::vec3 p = other->Position.current;
            p.x = l;
            p.y = g - l;
            other->Position.Store(p);
            LogMessage("Timeline", LogLevel_Info, "Resizing \"%s\"", other->Name.Text());
        }
    }
    for (VXSection* section : doomed)
    {
        LogMessage("Timeline", LogLevel_Info, "Removing \"%s\"", section->Name.Text());
        RemoveSection(section);
    }
    for (VXSection* section : Sections.Items())
    {
        section->Timeline.Commit();
        section->Position.Commit();
        section->BeginDrag();
    }
    SortSections();
}

void VXTimeline::ResolveLayerOverlaps()
{
    std::vector<VLayer*> moved, others;
    for (VLayer* l : Layers.Items()) (l->selected ? moved : others).push_back(l);

    // A locked layer, or one of a locked lane, is neither cut nor removed: the lock keeps its
    // place and length. A moved layer that came to cover one makes room itself, as at the end of
    // a plain drag: on the lane it came from when it fits there, else on the next lane with room,
    // else on a new lane.
    const auto held = [this](const VLayer* l) { return tleditor::LayerOrLaneLocked(*this, *l); };
    const auto overlaps = [](const VLayer* a, const VLayer* b) {
        return a->Start() < LayerEnd(b) && b->Start() < LayerEnd(a);
    };
    for (VLayer* m : moved)
    {
        // A selected locked layer did not move: it stays where it is too.
        if (m->Locked.Value()) continue;
        const bool coversLocked = std::any_of(others.begin(), others.end(), [&](const VLayer* q) {
            return held(q) && q->Lane() == m->Lane() && overlaps(m, q);
        });
        if (!coversLocked) continue;
        const auto fits = [&](int lane) {
            if (lane < 0 || static_cast<size_t>(lane) >= Lanes.Size() || GetLaneFlag(lane, 48)) return false;
            return std::none_of(Layers.Items().begin(), Layers.Items().end(),
                                [&](const VLayer* u) { return u != m && u->Lane() == lane && overlaps(u, m); });
        };
        int target = -1;
        if (const int came = static_cast<int>(m->Position.previous.y); fits(came)) target = came;
        for (int lane = m->Lane() + 1; target < 0 && static_cast<size_t>(lane) < Lanes.Size(); ++lane)
            if (fits(lane)) target = lane;
        if (target < 0)
        {
            AddLane();
            target = static_cast<int>(Lanes.Size()) - 1;
        }
        SetLayerLane(m, target);
    }

    std::vector<VLayer*> doomed;
    if (!moved.empty())
        for (VLayer* other : others)
        {
            if (held(other)) continue;
            float l = other->Start();
            float g = LayerEnd(other);
            bool changed = false;
            for (VLayer* m : moved)
                if (m->Lane() == other->Lane()) changed |= CutByMovedRange(l, g, m->Start(), LayerEnd(m));
            // Only a layer that a moved one cut is removed when too little of it is left; a
            // short layer nothing touched stays.
            if (changed && (g <= l || g - l < 1.0f))
            {
                doomed.push_back(other);
            }
            else if (changed)
            {
                glm::vec3 p = other->Position.current;
                p.x = l;
                other->Position.Store(p);
                glm::vec3 size = other->Size.current;
                size.x = g - l;
                other->Size.Store(size);
                LogMessage("Timeline", LogLevel_Info, "Resizing \"%s\"", other->Name.Text());
            }
        }
    for (VLayer* layer : doomed)
    {
        LogMessage("Timeline", LogLevel_Info, "Removing \"%s\"", layer->Name.Text());
        RemoveLayer(layer);
    }
    for (VLayer* layer : Layers.Items()) CommitLayerPlace(layer);
}

void VXTimeline::MakeRoomForShortLayers()
{
    const auto& layers = Layers.Items();
    if (std::none_of(layers.begin(), layers.end(), [](const VLayer* l) { return l->Duration() < kShortestLayer; }))
        return;
    // Layers in the editor's hands (the grabbed or resized one, and the selected ones that follow
    // it) are left to the drag's end, which settles them by its own rules: nothing is cut or
    // moved under the operator's hands.
    const bool editing = std::any_of(layers.begin(), layers.end(),
                                     [](const VLayer* l) { return l->dragging || l->resizing || l->followsResize; });
    const auto held = [editing](const VLayer* l) {
        return l->dragging || l->resizing || l->followsResize || (editing && l->selected);
    };
    std::vector<VLayer*> order(layers.begin(), layers.end());
    std::stable_sort(order.begin(), order.end(), [](const VLayer* a, const VLayer* b) {
        return a->Lane() != b->Lane() ? a->Lane() < b->Lane() : a->Start() < b->Start();
    });
    bool moved = false;
    // The end that a stretched or moved layer now takes on the lane being walked.
    float claimed = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        VLayer* layer = order[i];
        if (i > 0 && order[i - 1]->Lane() != layer->Lane()) claimed = -std::numeric_limits<float>::infinity();
        if (held(layer)) continue;
        const float start = layer->Start();
        const float end = LayerEnd(layer);
        bool movedWhole = false;
        if (claimed > start)
        {
            glm::vec3 p = layer->Position.current;
            p.x = claimed;
            layer->Position.SetSilently(p);
            if (end - claimed >= kShortestLayer)
            {
                glm::vec3 size = layer->Size.current;
                size.x = end - claimed;
                layer->Size.SetSilently(size);
                LogMessage("Timeline", LogLevel_Info, "Resizing \"%s\"", layer->Name.Text());
            }
            else
            {
                movedWhole = true;
                LogMessage("Timeline", LogLevel_Info, "Moving \"%s\"", layer->Name.Text());
            }
            moved = true;
        }
        // The layer step stretches a short layer right after this.
        const bool stretched = layer->Duration() < kShortestLayer;
        if (movedWhole || stretched) claimed = std::max(claimed, layer->Start() + std::max(layer->Duration(), kShortestLayer));
    }
    if (moved) SortLayers();
}

void VXTimeline::ResolveLaneChanges()
{
    std::vector<VLayer*> moved, others;
    for (VLayer* l : Layers.Items()) (l->selected ? moved : others).push_back(l);

    // A drag onto a locked lane is refused as a whole. A selected layer that kept its lane (one
    // the lock of its own lane held there) was dragged onto nothing.
    const bool ontoLocked = std::any_of(moved.begin(), moved.end(), [&](VLayer* l) {
        return l->Lane() != static_cast<int>(l->Position.previous.y) && GetLaneFlag(l->Lane(), 48);
    });
    if (ontoLocked)
    {
        for (VLayer* layer : moved)
        {
            glm::vec3 p = layer->Position.current;
            p.y = layer->Position.previous.y;
            layer->Position.Store(p);
            layer->Position.NotifySecond();
        }
        return;
    }
    if (moved.empty()) return;

    std::stable_sort(others.begin(), others.end(), [](const VLayer* a, const VLayer* b) { return a->Lane() < b->Lane(); });
    auto overlaps = [](const VLayer* a, const VLayer* b) {
        return a->Start() < LayerEnd(b) && b->Start() < LayerEnd(a);
    };
    // A locked layer does not move: it holds its place, and a dragged layer that came to
    // cover it is the one that makes room, first on the lane it came from.
    std::vector<VLayer*> placed;
    std::vector<std::pair<VLayer*, int>> displaced;
    for (VLayer* q : others)
        if (q->Locked.Value()) placed.push_back(q);
    for (VLayer* u : moved)
    {
        const bool coversLocked = std::any_of(others.begin(), others.end(), [&](const VLayer* q) {
            return q->Locked.Value() && q->Lane() == u->Lane() && overlaps(u, q);
        });
        if (coversLocked) displaced.emplace_back(u, static_cast<int>(u->Position.previous.y));
        else placed.push_back(u);
    }
    for (VLayer* q : others)
    {
        if (q->Locked.Value()) continue;
        VLayer* cover = nullptr;
        for (VLayer* u : placed)
            if (u->Lane() == q->Lane() && overlaps(u, q))
            {
                cover = u;
                break;
            }
        if (cover) displaced.emplace_back(q, static_cast<int>(cover->Position.previous.y));
        else placed.push_back(q);
    }
    // A locked lane takes nothing new, as a drop or a drag onto it is refused: a layer made to
    // give way passes over it to the next lane with room, or to a new lane.
    auto fits = [&](VLayer* q, int lane) {
        if (GetLaneFlag(lane, 48)) return false;
        return std::none_of(placed.begin(), placed.end(), [&](VLayer* u) { return u->Lane() == lane && overlaps(u, q); });
    };
    for (auto& [q, lane0] : displaced)
    {
        int target = -1;
        if (lane0 >= 0 && static_cast<size_t>(lane0) < Lanes.Size() && fits(q, lane0)) target = lane0;
        for (int lane = q->Lane() + 1; target < 0 && static_cast<size_t>(lane) < Lanes.Size(); ++lane)
            if (fits(q, lane)) target = lane;
        if (target < 0)
        {
            AddLane();
            target = static_cast<int>(Lanes.Size()) - 1;
        }
        SetLayerLane(q, target);
        placed.push_back(q);
    }
    LogMessage("Timeline", LogLevel_Info, "%d layers changed timeline lanes", static_cast<int>(displaced.size()));
    for (VLayer* layer : Layers.Items()) CommitLayerPlace(layer);
}

// ---- placement and snapping -------------------------------------------------------------------

namespace
{
float SnapReach(const VXTimeline& timeline)
{
    TimelineZoomStep step;
    GetTimelineZoomStep(timeline.View ? timeline.View->zoom : 10.0f, step);
    if (step.pixelsPerSecond <= 0.0f) return 0.0f;
    return static_cast<float>(GetTimelineEditorPreferences().snappingPixels) / step.pixelsPerSecond;
}
} // namespace

void VXTimeline::FindLayerPlacement(float& start, float& duration, int& lane, const std::vector<VLayer*>& pending)
{
    float d = duration;
    if (d == -1.0f) d = GetTimelineEditorPreferences().defaultLayerDuration;
    if (lane < 0) lane = 0;
    // The layers of every lane, gathered once: a placement may look at every lane, and a
    // pass over all layers for each of them costs the cube of a large paste.
    std::vector<std::vector<VLayer*>> byLane(Lanes.Size());
    for (const std::vector<VLayer*>* list : {&std::as_const(Layers.Items()), &pending})
        for (VLayer* l : *list)
            if (l && l->Lane() >= 0 && static_cast<size_t>(l->Lane()) < byLane.size())
                byLane[static_cast<size_t>(l->Lane())].push_back(l);
    for (;; ++lane)
    {
        if (static_cast<size_t>(lane) >= Lanes.Size())
        {
            // No lane has room: a new one takes the layer at the asked start.
            AddLane();
            lane = static_cast<int>(Lanes.Size()) - 1;
            duration = d;
            return;
        }
        if (GetLaneFlag(lane, 48)) continue;
        const std::vector<VLayer*>& onLane = byLane[static_cast<size_t>(lane)];
        const bool occupied = std::any_of(onLane.begin(), onLane.end(),
                                          [&](VLayer* l) { return l->Start() <= start && start < LayerEnd(l); });
        if (occupied) continue;
        float s = start;
        float w = d;
        SnapLayerPlacementAmong(s, w, onLane);
        if (w >= d)
        {
            start = s;
            duration = d;
            return;
        }
    }
}

void VXTimeline::SnapLayerPlacement(float& start, float& duration, int lane, const std::vector<VLayer*>& pending)
{
    SnapLayerPlacementAmong(start, duration, LayersOnLane(Layers.Items(), pending, lane));
}

void VXTimeline::SnapLayerPlacementAmong(float& start, float& duration, const std::vector<VLayer*>& onLane)
{
    const float s = start;
    const float w = duration;
    const float reach = SnapReach(*this);

    float best = kFarAway;
    float e = s;
    for (VLayer* l : onLane)
        if (LayerEnd(l) <= s) Consider(LayerEnd(l), s, reach, best, e);
    for (VMarker* m : Markers.Items()) Consider(m->Time(), s, reach, best, e);
    Consider(static_cast<float>(SnappedPlayhead), s, reach, best, e);

    float f = e + w;
    float nearest = kFarAway;
    for (VLayer* l : onLane)
    {
        const float distance = l->Start() - s;
        if (l->Start() > s && distance < w && distance < nearest)
        {
            nearest = distance;
            f = l->Start();
        }
    }
    if (f - e < 1.0f) e = s;
    if (e != start) start = e;
    if (!IsWithinTolerance(f - e, w, kDurationTolerance)) duration = f - e;
}

float VXTimeline::FitNewLayer(float& start, float& duration, int lane, int kind)
{
    if (kind == VXType_Layer)
    {
        SnapLayerPlacement(start, duration, lane, {});
    }
    else if (kind == VXType_Marker)
    {
        const float reach = SnapReach(*this);
        float best = kFarAway;
        float t = start;
        const float from = start;
        for (VLayer* l : Layers.Items())
        {
            Consider(l->Start(), from, reach, best, t);
            Consider(LayerEnd(l), from, reach, best, t);
        }
        for (VXSection* s : Sections.Items())
        {
            Consider(s->Start(), from, reach, best, t);
            Consider(s->End(), from, reach, best, t);
        }
        Consider(static_cast<float>(SnappedPlayhead), from, reach, best, t);
        start = t;
    }
    start = OnWholeFrames(start);
    duration = OnWholeFrames(duration);
    return duration;
}

void VXTimeline::ClampPointerTime(float& time)
{
    const float reach = SnapReach(*this);
    const float t = time;
    float best = kFarAway;
    float result = t;
    bool taken = false;
    auto take = [&](float candidate) {
        const float before = best;
        Consider(candidate, t, reach, best, result);
        taken |= best != before;
    };
    for (VXSection* s : Sections.Items())
    {
        take(s->Start());
        take(s->End());
    }
    if (!taken)
        for (VMarker* m : Markers.Items()) take(m->Time());
    if (!taken)
        for (VLayer* l : Layers.Items())
        {
            take(l->Start());
            take(LayerEnd(l));
        }
    if (taken)
    {
        time = result;
        return;
    }
    TimelineZoomStep step;
    GetTimelineZoomStep(View ? View->zoom : 10.0f, step);
    if (step.pixelsPerSecond <= 0.0f || step.pixelsPerStep <= 0.0f) return;
    const float grid = step.pixelsPerStep / step.pixelsPerSecond;
    const float n = std::round(t / grid) * grid;
    if (std::fabs(t - n) < reach) time = n;
}

// ---- split at the playhead --------------------------------------------------------------------

void VXTimeline::SplitSelectedAtPlayhead()
{
    struct Cut
    {
        VLayer* layer;
        double t;
    };
    std::vector<Cut> cuts;
    for (VLayer* layer : CollectSelectedLayers())
    {
        // A click selects a locked layer too; the lock keeps it whole.
        if (tleditor::LayerOrLaneLocked(*this, *layer)) continue;
        const double t = SnappedPlayhead - layer->Start();
        if (t < 0.0 || t > layer->Duration()) continue;
        // A layer is never shorter than a second: every frame stretches a shorter one back to a
        // second, which would lay the short half over its other half. So a cut nearer than a
        // second to either edge leaves the layer whole, and says why.
        if (t < kShortestLayer || layer->Duration() - t < kShortestLayer)
        {
            LogMessage("Timeline", LogLevel_Warning,
                       "\"%s\" not split: both parts of a layer must be at least 1 second long",
                       layer->Name.Text());
            continue;
        }
        cuts.push_back({layer, t});
    }
    if (cuts.empty()) return;

    ClearSelections(0x3F);
    ClearSelection();
    ScopedUndoStep step("");

    std::vector<VLayer*> copies;
    {
        // One scope over the copies and their relinking, so that references inside each copy
        // find the copy's own nodes, not the original's.
        ScopedCreationScope scope;
        for (const Cut& cut : cuts)
        {
            VLayer* layer = cut.layer;
            const float a = layer->Start();
            const float b = a + layer->Duration();
            const float t = static_cast<float>(cut.t);
            std::string text;
            {
                JsonWriter w(text, JsonWriter::CompactStyle());
                w.StartObject();
                w.Key("Data");
                w.StartObject();
                WriteObjectIdentity(*AsObject(layer), w);
                layer->WriteJson(w);
                w.EndObject();
                w.EndObject();
            }
            rapidjson::Document document;
            if (!vxplatform::ParseOutsideJson(document, text) || !document.IsObject()) continue;
            const auto data = document.FindMember("Data");
            if (data == document.MemberEnd() || !data->value.IsObject()) continue;

            glm::vec3 size = layer->Size.current;
            size.x = t;
            layer->Size.Store(size);
            layer->Size.Commit();
            layer->BeginDrag();

            VLayer* copy = CreateLayerFromJsonRemapped(data->value, this);
            if (!copy) continue;
            // Curves that pan with the layer hold fractions of its span: kept as they are, each
            // half would play the whole curve in its own length. Each keeps its own part.
            const double cutFraction = t / (b - a);
            layer->KeepCurvePart(0.0, cutFraction, true);
            copy->Name.SetText(MakeUniqueObjectName(layer->Name.Text(), VXType_Layer, sizeof(layer->Name.current) - 1));
            copy->Timeline.SetSilently(this);
            copy->Position.SetSilently(glm::vec3(a + t, static_cast<float>(layer->Lane()), copy->Position.current.z));
            glm::vec3 copySize = copy->Size.current;
            copySize.x = b - (a + t);
            copy->Size.SetSilently(copySize);
            copy->KeepCurvePart(cutFraction, 1.0, false);
            const glm::vec3 colour = RandomColor();
            copy->EditColor.SetSilently(glm::vec4(colour, 1.0f));
            copy->BeginDrag();
            // Only a patched layer's copy needs a block of its own; an unpatched one stays so.
            if (layer->dmxUniverse != -1 && layer->dmxChannel != -1)
            {
                int universe = copy->dmxUniverse;
                int channel = copy->dmxChannel;
                if (TimelineManager* manager = GetTimelineManager())
                    manager->FindFreeDmxAddress(universe, channel, copies, static_cast<int>(copy->CountDmxChannels()));
                copy->SetDmxAddress(universe, channel);
                LogMessage("DMX", LogLevel_Info, "DMX universe (%d) and channel (%d) applied", universe, channel);
            }
            // A copy never shares pin ids with its original.
            for (VLayerNode* node : copy->nodes)
                if (node) node->ResetPinIds();
            copies.push_back(copy);
        }
        for (VLayer* copy : copies) RelinkLayerVariables(*copy);
    }

    if (UndoController* undo = GetUndoController(); undo && undo->InTransaction())
        for (VLayer* copy : copies) undo->RecordObjectCreated(*AsObject(copy));
    Layers.BeginBatch();
    for (VLayer* copy : copies)
    {
        Layers.PushBack(copy);
        SelectElement(copy);
    }
    Layers.FlushChanges();
    SortLayers();
}

// ---- removing one element ---------------------------------------------------------------------

void VXTimeline::RemoveLayer(VLayer* layer)
{
    if (!layer) return;
    RemoveElement(Layers, layer, *AsObject(layer));
    SortLayers();
    StartContentRefresh();
}

void VXTimeline::RemoveMarker(VMarker* marker)
{
    if (!marker) return;
    RemoveElement(Markers, marker, *marker);
    SortMarkers();
}

void VXTimeline::RemoveSection(VXSection* section)
{
    if (!section) return;
    if (CurrentSection == section) CurrentSection = nullptr;
    if (FollowTableSelection == section) FollowTableSelection = nullptr;
    RemoveFollowedSection(section);
    RemoveElement(Sections, section, *section);
    SectionsChanged = true;
    SortSections();
}

template <class T>
void VXTimeline::RemoveElement(VXObjectCollectionProperty<T>& collection, T* element, VXObject& object)
{
    // Every holder of a reference hears of it before it leaves the selection and its list.
    NotifyObjectRemoved(RemovalPayload(element));
    if (MultiSelection.Contains(element)) MultiSelection.RemoveFromSelection(element);
    EraseWithRecord(collection, element);
    RecordRemoved(object);
    RemoveObject(&object);
}

// ---- duration -----------------------------------------------------------------------------------

void VXTimeline::FitDurationToContent()
{
    bool any = false;
    float end = 0.0f;
    auto take = [&](float value) {
        end = any ? std::max(end, value) : value;
        any = true;
    };
    for (VLayer* l : Layers.Items()) take(LayerEnd(l));
    for (VMarker* m : Markers.Items()) take(m->Time());
    for (VXSection* s : Sections.Items()) take(s->End());
    if (any) Duration.Set(end, PropFlag_Edit);
}

// ---- edge grab ------------------------------------------------------------------------------------

void VXTimeline::ClickLayerEdge(VLayer* layer, bool leftEdge)
{
    if (!layer) return;
    const int clickedLane = layer->Lane();
    for (VLayer* l : Layers.Items())
        if (l->Lane() == clickedLane && l != layer && l->selected)
        {
            l->selected = false;
            if (MultiSelection.Contains(l)) MultiSelection.RemoveFromSelection(l);
        }
    if (!layer->selected || !MultiSelection.Contains(layer)) SelectElement(layer);

    std::vector<int> lanes;
    for (VLayer* l : Layers.Items())
        if (l->Lane() != clickedLane && std::find(lanes.begin(), lanes.end(), l->Lane()) == lanes.end())
            lanes.push_back(l->Lane());
    for (int lane : lanes)
    {
        std::vector<VLayer*> chosen;
        for (VLayer* l : Layers.Items())
            if (l->Lane() == lane && l->selected) chosen.push_back(l);
        if (chosen.size() < 2) continue;
        VLayer* keep = chosen.front();
        for (VLayer* l : chosen)
            if (leftEdge ? l->Start() < keep->Start() : l->Start() > keep->Start()) keep = l;
        for (VLayer* l : chosen)
            if (l != keep)
            {
                l->selected = false;
                MultiSelection.RemoveFromSelection(l);
            }
    }
}
