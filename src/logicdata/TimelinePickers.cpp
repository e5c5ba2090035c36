#include "logicdata/TimelinePickers.h"

#include "layers/VLayer.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <imgui.h>

namespace
{
// "None", then each item `eachItem` hands over (nulls skipped) under its own ID; the current
// choice is highlighted and a click makes the row `picked`.
template <class T, class EachItem>
bool PickCombo(const char* label, T* current, T*& picked, EachItem eachItem)
{
    if (!ImGui::BeginCombo(label, current ? current->Name.Text() : "None")) return false;
    bool chosen = false;
    auto row = [&](const char* name, T* item) {
        if (!ImGui::Selectable(name, item == current)) return;
        picked = item;
        chosen = true;
    };
    row("None", nullptr);
    eachItem([&](T* item) {
        if (!item) return;
        ImGui::PushID(item);
        row(item->Name.Text(), item);
        ImGui::PopID();
    });
    ImGui::EndCombo();
    return chosen;
}
} // namespace

bool TimelinePickCombo(const char* label, VXTimeline* current, VXTimeline*& picked)
{
    return PickCombo(label, current, picked, [](auto&& each) {
        if (TimelineManager* manager = GetTimelineManager())
            for (VXTimelineGroup* group : manager->Groups.Items())
                if (group)
                    for (VXTimeline* timeline : group->Timelines.Items()) each(timeline);
    });
}

bool LayerPickCombo(const char* label, VXTimeline& timeline, VLayer* current, VLayer*& picked)
{
    return PickCombo(label, current, picked, [&timeline](auto&& each) {
        for (VLayer* layer : timeline.Layers.Items()) each(layer);
    });
}
