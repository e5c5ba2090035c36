// The properties panel of a selected marker: time, cue, colour, flags and the action on
// playhead pass with its target. Edits apply live and are committed (one undo record) when
// the field is left; choices in combos are set at once.
#include "core/object/UndoController.h"
#include "core/util/Timecode.h"
#include "layers/LayerHooks.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "ui/Buttons.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"

#include <cfloat>
#include <cstdio>
#include <imgui.h>

namespace
{
void CueStepper(VMarker& marker, const char* label, VXProperty<int32_t>& property)
{
    int value = property.current;
    if (InputIntStepperRange(label, &value, -1, 255))
    {
        property.Set(value < -1 ? -1 : value > 255 ? 255 : value);
        marker.RefreshCueLabel();
    }
}

const char* NameOr(VXTimelineElement* element, const char* none)
{
    return element ? element->Name.Text() : none;
}
} // namespace

void VMarker::DrawProperties()
{
    ImGui::PushID(static_cast<int>(VXId()));
    VXTimeline* timeline = OwningTimeline();
    if (ImGui::CollapsingHeader("General", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::InputText("Name", Name.Buffer(), 96);
        if (ImGui::IsItemDeactivatedAfterEdit()) Name.Commit();

        const bool hmsf = LayerUseHmsf();
        float time = Time();
        if (DragTimeSeconds(hmsf ? "Time (HMSF)" : "Time (Sec)", hmsf, &time, GetProjectTimecodeRate()))
        {
            Position.Store(glm::vec3(time < 0.0f ? 0.0f : time, Position.current.y, Position.current.z));
            Position.NotifySecond();
        }
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            Position.Commit();
            BeginDrag();
            if (timeline) timeline->SortMarkers();
        }

        if (ImGui::Checkbox("Use as cue", Cue.ValuePtr())) Cue.Commit();
        if (Cue.current)
        {
            CueStepper(*this, "CueX value##mar.dmx.cuex", CueX);
            CueStepper(*this, "CueY value##mar.dmx.cuey", CueY);
            CueStepper(*this, "CueZ value##mar.dmx.cuez", CueZ);
        }
        if (ColorEditFinite("Edit color", &Color.current.x, 3)) Color.NotifySecond();
        if (ImGui::IsItemDeactivatedAfterEdit()) Color.Commit();
        ImGui::Separator();
        if (ImGui::Checkbox("Disabled", Hidden.ValuePtr())) Hidden.Commit();
        if (ImGui::Checkbox("Locked", Locked.ValuePtr())) Locked.Commit();
        ImGui::Separator();

        // Modes 0 and 1 are kept when read and shown, but are no longer offered.
        char number[16];
        const char* shown = MarkerModeLabel(Mode.current);
        if (!shown)
        {
            std::snprintf(number, sizeof number, "%d", Mode.current);
            shown = number;
        }
        if (ImGui::BeginCombo("Action on playhead pass##jumpmode", shown))
        {
            for (int32_t mode : {MarkerMode_GoToSelectedMarker, MarkerMode_GoToSelectedSection, MarkerMode_NoChange})
                if (ImGui::Selectable(MarkerModeLabel(mode), mode == Mode.current)) Mode.Set(mode);
            ImGui::EndCombo();
        }

        // Target names are drawn as whole text: a "##" in one is no label markup.
        if (Mode.current == MarkerMode_GoToSelectedMarker && BeginNameCombo("Marker##markerList", NameOr(GotoMarker.current, "None")))
        {
            if (ImGui::Selectable("None", GotoMarker.current == nullptr)) GotoMarker.Set(nullptr);
            if (timeline)
                for (VMarker* marker : timeline->GetMarkers(true))
                {
                    if (marker == this) continue;
                    ImGui::PushID(marker);
                    if (NameSelectable(marker->Name.Text(), 0, marker == GotoMarker.current)) GotoMarker.Set(marker);
                    ImGui::PopID();
                }
            ImGui::EndCombo();
        }
        if (Mode.current == MarkerMode_GoToSelectedSection &&
            BeginNameCombo("Section##sectionList", NameOr(GotoSection.current, "None")))
        {
            if (ImGui::Selectable("None", GotoSection.current == nullptr)) GotoSection.Set(nullptr);
            if (timeline)
                for (VXSection* section : timeline->GetSections(true))
                {
                    ImGui::PushID(section);
                    if (NameSelectable(section->Name.Text(), 0, section == GotoSection.current)) GotoSection.Set(section);
                    ImGui::PopID();
                }
            ImGui::EndCombo();
        }
        if (Mode.current == MarkerMode_NoChange)
        {
            const char* stateShown = PlayheadModeStateLabel(State.current);
            if (!stateShown)
            {
                std::snprintf(number, sizeof number, "%d", State.current);
                stateShown = number;
            }
            if (ImGui::BeginCombo("Play state##marker", stateShown))
            {
                // "Loop" is not a marker action.
                for (int32_t state = PlayheadMode_Stop; state <= PlayheadMode_NoChange; ++state)
                    if (ImGui::Selectable(PlayheadModeStateLabel(state), state == State.current)) State.Set(state);
                ImGui::EndCombo();
            }
        }
    }
    if (ImGui::CollapsingHeader("Notes"))
    {
        ImGui::InputTextMultiline("##layernotes", Notes.Buffer(), 520, ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 4.0f));
        if (ImGui::IsItemDeactivatedAfterEdit()) Notes.Commit();
    }
    ImGui::PopID();
}
