// Operations of the timeline manager the editor calls while elements are dragged, resized and
// deleted: the followers of a drag and a resize, deleting the selection with its gaps closed,
// and the free DMX block of a copied layer.
#include "timeline/editor/TimelineManager.h"

#include "core/object/TimelineTypes.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "core/util/AppHooks.h"
#include "core/util/DmxAddress.h"
#include "core/util/LogMessage.h"
#include "layers/VLayer.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineListEditing.h"

#include <algorithm>

namespace
{

constexpr int kLaneLocked = 48;
constexpr int kDmxUniverseSize = 512;

void MoveStart(VMovableElement* element, float start)
{
    glm::vec3 p = element->Position.current;
    p.x = start;
    element->Position.Store(p);
    element->Position.NotifyEdited();
}

struct Gap
{
    float start;
    float length;
    int lane;  // -1: no lane (sections)
};
} // namespace

// ---- followers ------------------------------------------------------------------------------------

void TimelineManager::UpdateDragFollowers()
{
    ElementDragState& d = GetElementDragState();
    VXTimeline* timeline = FocusedTimeline;
    if (d.followerOffsets.empty() || !timeline || !d.dragged) return;
    // The same walk as the one that took the offsets at drag begin; each element found there
    // takes its own offset. An element that left the walk meanwhile (a layer the move across
    // lanes put on a locked lane) stays where it is, and the ones after it keep their offsets
    // rather than moving up to its place in the list.
    std::vector<std::pair<VMovableElement*, float>> followers;
    auto follow = [&](VMovableElement* element) {
        const auto it = std::find(d.followers.begin(), d.followers.end(), static_cast<const VXObject*>(element));
        if (it == d.followers.end()) return;
        const size_t n = static_cast<size_t>(it - d.followers.begin());
        if (n < d.followerOffsets.size()) followers.emplace_back(element, d.followerOffsets[n]);
    };
    if (ListsKind(d.snapKinds, VXType_Section))
        for (VXSection* s : timeline->GetSections(false))
            if (s != d.dragged && !s->Locked.current && s->selected) follow(s);
    if (ListsKind(d.snapKinds, VXType_Layer))
        for (VLayer* l : timeline->CollectPlacedLayers(false))
            if (l != d.dragged && !l->Locked.current && !timeline->GetLaneFlag(l->Lane(), kLaneLocked) && l->selected)
                follow(l);
    if (ListsKind(d.snapKinds, VXType_Marker))
        for (VMarker* m : timeline->GetMarkers(false))
            if (m != d.dragged && !m->Locked.current && m->selected) follow(m);
    if (followers.empty()) return;
    // The selection moves as one: the dragged element goes no earlier than lets its earliest
    // follower stay at 0 s or after, where followers from before it passed the start.
    float earliestOffset = followers.front().second;
    for (const auto& f : followers) earliestOffset = std::min(earliestOffset, f.second);
    if (d.dragged->Position.current.x + earliestOffset < 0.0f)
    {
        glm::vec3 p = d.dragged->Position.current;
        p.x = -earliestOffset;
        d.dragged->Position.Store(p);
        d.dragged->Position.NotifyEdited();
    }
    const float draggedStart = d.dragged->Position.current.x;
    for (const auto& [element, offset] : followers) MoveStart(element, draggedStart + offset);
}

void TimelineManager::UpdateResizeFollowers()
{
    ElementDragState& d = GetElementDragState();
    VXTimeline* timeline = FocusedTimeline;
    VLayer* dragged = d.layerDrag ? dynamic_cast<VLayer*>(d.dragged) : nullptr;
    if (!timeline || !dragged) return;
    const float startChange = d.previousStart - dragged->Start();
    const float durationChange = d.previousDuration - dragged->Duration();
    for (VLayer* l : timeline->CollectPlacedLayers(false))
    {
        if (l == dragged || !l->selected || l->Locked.current || timeline->GetLaneFlag(l->Lane(), kLaneLocked) ||
            l->Lane() == dragged->Lane())
            continue;
        glm::vec3 position = l->Position.current;
        glm::vec3 size = l->Size.current;
        if (startChange != 0.0f)
        {
            // The left edge moved: every follower's left edge moves with it, between 0 s and a
            // second before its right edge, which stays. Moved on by the whole change, a
            // follower held at a second would walk along its lane over the layer after it, and
            // one that began before the grabbed layer would pass the start.
            const float end = position.x + size.x;
            position.x = std::clamp(position.x - startChange, 0.0f, std::max(0.0f, end - 1.0f));
            size.x = end - position.x;
        }
        else if (durationChange != 0.0f)
        {
            size.x = std::max(1.0f, size.x - durationChange);
        }
        else
        {
            continue;
        }
        l->followsResize = true;
        l->Position.Store(position);
        l->Size.Store(size);
        l->Position.NotifyEdited();
        l->Size.NotifyEdited();
    }
    d.previousStart = dragged->Start();
    d.previousDuration = dragged->Duration();
}

// ---- deleting the selection -----------------------------------------------------------------------

bool TimelineManager::DeleteSelection(int mode)
{
    VXTimeline* timeline = FocusedTimeline;
    if (!timeline) return false;
    const auto& layers = timeline->Layers.Items();
    const auto& sections = timeline->Sections.Items();
    const bool anyLayer = std::any_of(layers.begin(), layers.end(), [](const VLayer* l) { return l->selected; });
    const bool anySection = std::any_of(sections.begin(), sections.end(), [](const VXSection* s) { return s->selected; });
    const bool sectionsOnly = anySection && !anyLayer;

    std::vector<Gap> gaps;
    if (mode > 1)
    {
        if (sectionsOnly)
        {
            for (VXSection* s : sections)
                if (s->selected) gaps.push_back({s->Start(), s->Duration(), -1});
        }
        else
        {
            for (VLayer* l : layers)
                if (l->selected) gaps.push_back({l->Start(), l->Duration(), l->Lane()});
        }
    }

    std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.start < b.start; });
    const bool perLane = mode == 2 && !sectionsOnly;
    // Nothing locked ever moves: when closing the gaps would move a locked layer or a layer of
    // a locked lane (one that starts after the first gap of its lane, or of the timeline), a
    // locked section or a locked marker, nothing is deleted, as the adjustment to video
    // refuses its shift.
    if (!gaps.empty() && mode > 1)
    {
        auto after = [&](float start, int lane) {
            return std::any_of(gaps.begin(), gaps.end(),
                               [&](const Gap& g) { return (!perLane || g.lane == lane) && start > g.start; });
        };
        const bool layersMove = perLane || mode == 3;
        const bool sectionsMove = mode == 3 || sectionsOnly;
        const bool movesLocked =
            (layersMove && std::any_of(layers.begin(), layers.end(), [&](const VLayer* l) {
                 return l && !l->selected && tleditor::LayerOrLaneLocked(*timeline, *l) && after(l->Start(), l->Lane());
             })) ||
            (sectionsMove && std::any_of(sections.begin(), sections.end(), [&](const VXSection* s) {
                 return s && !s->selected && s->Locked.Value() && after(s->Start(), -1);
             })) ||
            (mode == 3 && std::any_of(timeline->Markers.Items().begin(), timeline->Markers.Items().end(),
                                      [&](const VMarker* m) { return m && m->Locked.Value() && after(m->Time(), -1); }));
        if (movesLocked)
        {
            tleditor::ReportLockedShift(perLane);
            return false;
        }
    }

    int removed = timeline->DeleteSelected({VXType_Layer});
    removed += timeline->DeleteSelected({VXType_Section});
    if (removed == 0) return false;
    if (mode <= 1 || gaps.empty()) return true;
    // Gaps that close over the same elements and overlap in time free their union only once;
    // otherwise later content would be moved over earlier content.
    if (!perLane)
    {
        std::vector<Gap> merged;
        for (const Gap& g : gaps)
        {
            if (!merged.empty() && g.start <= merged.back().start + merged.back().length)
            {
                Gap& m = merged.back();
                m.length = std::max(m.start + m.length, g.start + g.length) - m.start;
            }
            else
            {
                merged.push_back(g);
            }
        }
        gaps = merged;
    }

    std::vector<VLayer*> movedLayers;
    std::vector<VXSection*> movedSections;
    std::vector<VMarker*> movedMarkers;
    const std::vector<VLayer*> byStart = timeline->CollectPlacedLayers(true);
    float closedBefore = 0.0f;
    for (size_t i = 0; i < gaps.size(); ++i)
    {
        const Gap& gap = gaps[i];
        if (perLane)
        {
            // Every earlier gap of the lane has moved this one's place earlier by its length.
            float laneClosedBefore = 0.0f;
            for (size_t j = 0; j < i; ++j)
                if (gaps[j].lane == gap.lane) laneClosedBefore += gaps[j].length;
            const float threshold = gap.start - laneClosedBefore;
            for (VLayer* l : byStart)
                if (l->Lane() == gap.lane && l->Start() > threshold)
                {
                    glm::vec3 p = l->Position.current;
                    p.x -= gap.length;
                    l->Position.Store(p);
                    movedLayers.push_back(l);
                }
            continue;
        }
        // The earlier gaps have moved this one's place earlier by what they closed.
        const float threshold = gap.start - closedBefore;
        // What begins up to the gap's start stays and what begins after it moves. On every lane,
        // and among the sections, the first element that moves must not land on one that stays,
        // nor a marker before 0 s: the gap closes by as much as every row has room for, where the
        // whole length laid a layer of another lane over a long one before it, or moved one that
        // began inside the gap before 0 s.
        float shift = gap.length;
        auto limitBy = [&](float unmovedEnd, float movedStart) {
            shift = std::min(shift, std::max(0.0f, movedStart - unmovedEnd));
        };
        auto limitRow = [&](const auto& elements, auto startOf, auto endOf) {
            float unmovedEnd = 0.0f;
            float movedStart = -1.0f;
            for (const auto* e : elements)
            {
                const float start = startOf(e);
                if (start > threshold) movedStart = movedStart < 0.0f ? start : std::min(movedStart, start);
                else unmovedEnd = std::max(unmovedEnd, endOf(e));
            }
            if (movedStart >= 0.0f) limitBy(unmovedEnd, movedStart);
        };
        const auto& sectionList = timeline->Sections.Items();
        limitRow(sectionList, [](const VXSection* s) { return s->Start(); },
                 [](const VXSection* s) { return s->Start() + s->Duration(); });
        if (mode == 3)
        {
            std::vector<int> lanes;
            for (const VLayer* l : byStart)
                if (std::find(lanes.begin(), lanes.end(), l->Lane()) == lanes.end()) lanes.push_back(l->Lane());
            for (int lane : lanes)
            {
                std::vector<const VLayer*> row;
                for (const VLayer* l : byStart)
                    if (l->Lane() == lane) row.push_back(l);
                limitRow(row, [](const VLayer* l) { return l->Start(); },
                         [](const VLayer* l) { return l->Start() + l->Duration(); });
            }
            // A marker is a point: it needs room only before itself, down to the start.
            limitRow(timeline->Markers.Items(), [](const VMarker* m) { return m->Time(); },
                     [](const VMarker*) { return 0.0f; });
        }
        if (shift < gap.length)
            LogMessage("Timeline", LogLevel_Warning,
                       "The gap closed only in part: elements after it would have run over elements before it.");
        closedBefore += shift;
        if (shift <= 0.0f) continue;
        auto shiftBack = [&](auto* element, auto& moved) {
            glm::vec3 p = element->Position.current;
            p.x -= shift;
            element->Position.Store(p);
            moved.push_back(element);
        };
        for (VXSection* s : sectionList)
            if (s->Start() > threshold) shiftBack(s, movedSections);
        if (mode == 3)
        {
            for (VLayer* l : byStart)
                if (l->Start() > threshold) shiftBack(l, movedLayers);
            for (VMarker* m : timeline->Markers.Items())
                if (m->Time() > threshold) shiftBack(m, movedMarkers);
        }
    }

    auto commitOnce = [](auto& list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        for (auto* element : list)
        {
            element->Position.Commit();
            element->BeginDrag();
        }
    };
    commitOnce(movedLayers);
    commitOnce(movedMarkers);
    commitOnce(movedSections);
    timeline->SortLayers();
    timeline->SortMarkers();
    timeline->SortSections();
    return true;
}

// ---- DMX blocks of copies -----------------------------------------------------------------------

bool TimelineManager::FindFreeDmxAddress(int& universe, int& channel, std::vector<VLayer*> layers, int channelCount)
{
    // Addresses as slots of the DMX-in buffer (DmxSlotOf).
    struct Range
    {
        long long start, end;
    };
    std::vector<Range> ranges;
    auto collect = [&](const VLayer* l) {
        if (!l || l->dmxUniverse < 0 || l->dmxChannel < 0) return;
        const long long address = DmxSlotOf(l->dmxUniverse, std::max(1, l->dmxChannel));
        ranges.push_back({address, address + static_cast<long long>(l->CountDmxChannels())});
    };
    for (VLayer* l : layers) collect(l);
    for (VXTimeline* t : AllTimelines())
        for (VLayer* l : t->Layers.Items()) collect(l);
    if (ranges.empty()) return true;

    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Range> merged;
    for (const Range& r : ranges)
    {
        if (!merged.empty() && r.start <= merged.back().end + 1) merged.back().end = std::max(merged.back().end, r.end);
        else merged.push_back(r);
    }
    const long long count = std::max(0, channelCount);
    // A block never straddles two universes (when it fits one at all).
    auto keepInOneUniverse = [&](long long c) {
        if (count <= kDmxUniverseSize && c % kDmxUniverseSize + count > kDmxUniverseSize)
            c = (c / kDmxUniverseSize + 1) * kDmxUniverseSize;
        return c;
    };
    long long c = kDmxUniverseSize;  // universe 1, channel 1
    for (const Range& r : merged)
    {
        c = keepInOneUniverse(c);
        if (c + count <= r.start) break;
        c = std::max(c, r.end);
    }
    c = keepInOneUniverse(c);
    const DmxAddress found = DmxAddressOfSlot(c);
    universe = found.universe;
    channel = found.channel;
    return true;
}
