#include "logicdata/TimelinePickers.h"

#include "layers/VLayer.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"

#include <imgui.h>

namespace
{
// "None", then each item `eachItem` hands over (nulls skipped) under its own ID; the current
// choice is highlighted and a click makes the row `picked`.
template <class T, class EachItem>
bool PickCombo(const char* label, T* current, T*& picked, EachItem eachItem)
{
    // Names are drawn as whole text: a "##" in one is no label markup.
    if (!BeginNameCombo(label, current ? current->Name.Text() : "None")) return false;
    bool chosen = false;
    auto row = [&](bool pressed, T* item) {
        if (!pressed) return;
        picked = item;
        chosen = true;
    };
    row(ImGui::Selectable("None", current == nullptr), nullptr);
    eachItem([&](T* item) {
        if (!item) return;
        ImGui::PushID(item);
        row(NameSelectable(item->Name.Text(), 0, item == current), item);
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
