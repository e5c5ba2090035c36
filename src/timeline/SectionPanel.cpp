// The properties panel of a selected section and the two start-timecode widgets it shares
// with the timeline's panel. Numbers change live while dragged and are committed (one undo
// record) when the field is left; choices in combos are set at once.
#include "core/object/UndoController.h"
#include "core/util/Timecode.h"
#include "layers/LayerHooks.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <imgui.h>

namespace
{
void CheckboxWithTooltip(const char* label, VXProperty<bool>& property, const char* tooltip)
{
    if (ImGui::Checkbox(label, property.ValuePtr())) property.Commit();
    DelayedTooltip(nullptr, tooltip, false);
}

void DragFraction(const char* label, VXProperty<float>& property, const char* tooltip)
{
    const float minimum = 0.0f, maximum = 1.0f;
    DragFloatProperty(label, property, 0.01f, &minimum, &maximum, "%.3f");
    DelayedTooltip(nullptr, tooltip, false);
}

// A cue number stepper kept in -1..255.
void SectionPanelCueStepper(VXSection& section, const char* label, VXProperty<int32_t>& property, const char* tooltip)
{
    int value = property.current;
    if (InputIntStepperRange(label, &value, -1, 255))
    {
        property.Set(value < -1 ? -1 : value > 255 ? 255 : value);
        section.RefreshCueLabel();
    }
    DelayedTooltip(nullptr, tooltip, false);
}
} // namespace

void VXSection::CommitPlacement()
{
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    Position.Commit();
    BeginDrag();
    // A typed start or length wins over the sections it now covers, as a dragged section does:
    // they are cut back or removed in the same undo step, and the list is re-sorted. Only this
    // section moved, so another one that is selected too gives way like the rest (counted as
    // moved, it kept its place under this one).
    if (VXTimeline* timeline = OwningTimeline()) timeline->ResolveSectionOverlaps(*this);
    if (opened) undo->EndTransaction(true);
}

void VXSection::DrawTimecodeStartMode(const char* label)
{
    const char* shown = DynamicTimecodeOffsetModeLabel(Mode.current);
    char number[16];
    if (!shown)
    {
        std::snprintf(number, sizeof number, "%d", Mode.current);
        shown = number;
    }
    if (ImGui::BeginCombo(label, shown))
    {
        for (int32_t mode = TimecodeOffset_Automatic; mode <= TimecodeOffset_Custom; ++mode)
            if (ImGui::Selectable(DynamicTimecodeOffsetModeLabel(mode), mode == Mode.current))
            {
                Mode.Set(mode);
                OnPropertyChanged(kSectionOffsetStartId);
            }
        ImGui::EndCombo();
    }
    DelayedTooltip(nullptr,
                   "Automatic: Section TC Mark is calculated based on the section's position on the timeline and the "
                   "TC mark of the previous section.\nCustom: Section TC Mark allows you to manually type in the "
                   "timecode mark of this section.",
                   false);
}

void VXSection::DrawTimecodeStartValue(const char* label)
{
    const bool hmsf = LayerUseHmsf();
    if (Mode.current == TimecodeOffset_Custom)
    {
        if (DragTimeProperty(label, hmsf, OffsetStart, GetProjectTimecodeRate())) OnPropertyChanged(kSectionOffsetStartId);
        return;
    }
    char text[48] = "";
    if (CachedTimecodeStart != -1.0f)
    {
        const float mark = CachedTimecodeStart;
        if (hmsf)
        {
            // Whole frames at the whole project rate; a mark past the longest timecode (a
            // section far out in a file) shows that timecode rather than wrapped fields.
            timecodeHMSF t;
            SecondsToTimecodeF(mark, GetProjectTimecodeRate(), t);
            t.Format(mark < 0.0f, text, sizeof text);
        }
        else
        {
            std::snprintf(text, sizeof text, "[%s%.3f]", mark < 0.0f ? "-" : "", std::fabs(mark));
        }
    }
    ImGui::LabelText(label, "%s", text);
}

void VXSection::DrawProperties()
{
    ImGui::PushID(static_cast<int>(VXId()));
    const bool hmsf = LayerUseHmsf();
    const float fps = GetProjectTimecodeRate();
    if (ImGui::CollapsingHeader("General", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::InputText("Name", Name.Buffer(), 96);
        if (ImGui::IsItemDeactivatedAfterEdit()) Name.Commit();

        float start = Start();
        if (DragTimeSeconds(hmsf ? "Time (HMSF)" : "Time (Sec)", hmsf, &start, fps))
        {
            Position.Store(glm::vec3(std::fmax(0.0f, start), Position.current.y, Position.current.z));
            Position.NotifySecond();
        }
        DelayedTooltip(nullptr, "Starting time of the section.", false);
        if (ImGui::IsItemDeactivatedAfterEdit()) CommitPlacement();

        float duration = Duration();
        if (DragTimeSeconds(hmsf ? "Duration (HMSF)" : "Duration (Sec)", hmsf, &duration, fps))
        {
            // A section is never shorter than a second.
            Position.Store(glm::vec3(Position.current.x, std::fmax(1.0f, duration), Position.current.z));
            Position.NotifySecond();
        }
        DelayedTooltip(nullptr, "Duration of the section.", false);
        if (ImGui::IsItemDeactivatedAfterEdit()) CommitPlacement();

        CheckboxWithTooltip("Locked", Locked, "Locks this section. Prevents you from moving it accidentally.");
        CheckboxWithTooltip("Use as cue", Cue, "If checked, this section will appear as a cue in the Cue list window.");
        if (Cue.current)
        {
            SectionPanelCueStepper(*this, "CueX value##sec.dmx.cuex", CueX, "Value of CueX channel for this section Cue");
            SectionPanelCueStepper(*this, "CueY value##sec.dmx.cuey", CueY, "Value of CueY channel for this section Cue");
            SectionPanelCueStepper(*this, "CueZ value##sec.dmx.cuez", CueZ, "Value of CueZ channel for this section Cue");
        }

        if (ColorEditFinite("Edit color", &Color.current.x, 3)) Color.NotifySecond();
        if (ImGui::IsItemDeactivatedAfterEdit()) Color.Commit();
        DelayedTooltip(nullptr, "GUI color of this section.", false);

        SeparatorWithText("Fades");
        DragFraction("Master fade", MasterFade, "Master fade of this section. Affects only the layers within this section.");
        DragFraction("Master volume", MasterVol,
                     "Master volume of this section. Affects only the layers within this section.");
        DragTimeProperty("Fade in [s]", hmsf, FadeIn, fps);
        DelayedTooltip(nullptr, "Fade in of this section. Affects only the layers within this section.", false);
        DragTimeProperty("Fade out [s]", hmsf, FadeOut, fps);
        DelayedTooltip(nullptr, "Fade out of this section. Affects only the layers within this section.", false);

        char number[16];
        const char* shown = SectionCrossfadeModeLabel(CFMode.current);
        if (!shown)
        {
            std::snprintf(number, sizeof number, "%d", CFMode.current);
            shown = number;
        }
        if (ImGui::BeginCombo("Crossfade", shown))
        {
            for (int32_t mode = SectionCrossfade_None; mode <= SectionCrossfade_FadeHold; ++mode)
                if (ImGui::Selectable(SectionCrossfadeModeLabel(mode), mode == CFMode.current)) CFMode.Set(mode);
            ImGui::EndCombo();
        }
        DelayedTooltip(nullptr, "Crossfade type", false);
        if (CFMode.current == SectionCrossfade_FadeDip || CFMode.current == SectionCrossfade_FadeHold)
        {
            const float minimum = 0.0f, maximum = FLT_MAX;
            DragFloatProperty("Crossfade time [s]##sect", CrossFadeTime, 1.0f, &minimum, &maximum, "%.3f");
            DelayedTooltip(nullptr, "Transition time jump", false);
        }
    }
    if (ImGui::CollapsingHeader("Syncing"))
    {
        DrawTimecodeStartMode("Start TC type##dynOffType");
        DrawTimecodeStartValue("Start TC##value");
    }
    if (ImGui::CollapsingHeader("Notes"))
    {
        ImGui::InputTextMultiline("##layernotes", Notes.Buffer(), 520, ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 4.0f));
        if (ImGui::IsItemDeactivatedAfterEdit()) Notes.Commit();
    }
    ImGui::PopID();
}
