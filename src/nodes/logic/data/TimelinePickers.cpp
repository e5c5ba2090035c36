/*
 * Draws ImGui combos for choosing a timeline from all groups or a layer from one timeline. Both
 * return true only in the frame a row is clicked, and write picked only then. Since "None" also
 * counts as a choice, true may come with a null picked, so callers must test the result and not
 * the pointer.
 */
#include "nodes/logic/data/TimelinePickers.h"

#include "graph/layers/VLayer.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <imgui.h>

bool TimelinePickCombo(const char* label, VXTimeline* current, VXTimeline*& picked)
{
    bool chosen = false;
    // A closed combo returns here; EndCombo may be called only after BeginCombo returned true.
    if (!ImGui::BeginCombo(label, current ? current->Name.Text() : "None")) return false;
    if (ImGui::Selectable("None", current == nullptr))
    {
        picked = nullptr;
        chosen = true;
    }
    if (TimelineManager* manager = GetTimelineManager())
        for (VXTimelineGroup* group : manager->Groups.Items())
        {
            if (!group) continue;
            for (VXTimeline* timeline : group->Timelines.Items())
            {
                if (!timeline) continue;
                // The address serves as id because timelines in different groups may share a name,
                // which would otherwise clash in ImGui.
                ImGui::PushID(timeline);
                if (ImGui::Selectable(timeline->Name.Text(), timeline == current))
                {
                    picked = timeline;
                    chosen = true;
                }
                ImGui::PopID();
            }
        }
    ImGui::EndCombo();
    return chosen;
}

bool LayerPickCombo(const char* label, VXTimeline& timeline, VLayer* current, VLayer*& picked)
{
    bool chosen = false;
    if (!ImGui::BeginCombo(label, current ? current->Name.Text() : "None")) return false;
    if (ImGui::Selectable("None", current == nullptr))
    {
        picked = nullptr;
        chosen = true;
    }
    for (VLayer* layer : timeline.Layers.Items())
    {
        if (!layer) continue;
        ImGui::PushID(layer);
        if (ImGui::Selectable(layer->Name.Text(), layer == current))
        {
            picked = layer;
            chosen = true;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return chosen;
}
