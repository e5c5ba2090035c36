// The properties panel of a selected layer: end time, state, lock, fades, crossfade, run-on
// machines and notes. Numbers change live while dragged and are committed (one undo record)
// when the field is left; choices in combos are set at once.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/Timecode.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "variables/VVariableList.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <cfloat>
#include <cstdio>
#include <imgui.h>
#include <imgui_internal.h>

namespace
{
void BeginUndoStep(bool& opened)
{
    UndoController* undo = GetUndoController();
    opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
}

void EndUndoStep(bool opened)
{
    if (opened) GetUndoController()->EndTransaction(true);
}

// A float drag on a property: live steps without undo, committed when the field is left.
void DragFloatProperty(const char* label, VXProperty<float>& property, float speed, float minimum, float maximum)
{
    if (DragScalarClamped(label, ImGuiDataType_Float, property.ValuePtr(), speed, &minimum, &maximum, "%.3f"))
    {
        property.InvokeCallback(true);
        property.NotifySecond();
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) property.Commit();
}

void CheckboxProperty(const char* label, VXProperty<bool>& property)
{
    if (ImGui::Checkbox(label, property.ValuePtr())) property.Commit();
}

// The note being typed into: its layer, by id (the layer may go while the field is open), and
// the field, so that its end is seen even when the panel has moved on to another layer and the
// field is no longer drawn.
struct NotesEdit
{
    uint32_t layerId = 0;
    ImGuiID field = 0;
};
NotesEdit gNotesEdit;
} // namespace

// A note left without the panel seeing its field end (the panel shows another layer now) is
// committed to its own layer, as leaving the field would have done.
void CommitLeftLayerNotes()
{
    if (!gNotesEdit.layerId || !ImGui::GetCurrentContext()) return;
    if (ImGui::GetActiveID() == gNotesEdit.field) return;
    const uint32_t id = gNotesEdit.layerId;
    gNotesEdit = NotesEdit{};
    if (auto* layer = dynamic_cast<VLayer*>(FindObjectById(id))) layer->Notes.Commit();
}

void VLayer::DrawEndTimeField()
{
    const bool hmsf = LayerUseHmsf();
    float end = Start() + Duration();
    if (DragTimeSeconds(hmsf ? "End (HMSF)" : "End [s]", hmsf, &end, GetProjectTimecodeRate()))
    {
        // A layer is never shorter than a second.
        if (end - Start() >= 1.0f) Size.Store(glm::vec3(end - Start(), Size.current.y, Size.current.z));
        Size.NotifySecond();
    }
    DelayedTooltip(nullptr, "End time of the layer.", false);
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        bool opened = false;
        BeginUndoStep(opened);
        Size.Commit();
        if (LayerTimeline* timeline = OwningTimeline()) timeline->RefreshMarkerTimes(true);
        EndUndoStep(opened);
    }
}

void VLayer::DrawStateCombo()
{
    static const char* const items[] = {"Enabled", "Disabled", "Preview only"};
    const int current = Muted.current ? 2 : Hidden.current ? 1 : 0;
    if (ImGui::BeginCombo("State", items[current]))
    {
        for (int i = 0; i < 3; ++i)
        {
            if (ImGui::Selectable(items[i], i == current))
            {
                bool opened = false;
                BeginUndoStep(opened);
                Muted.Set(i == 2);
                Hidden.Set(i == 1);
                EndUndoStep(opened);
            }
            if (i == 1)
                DelayedTooltip(nullptr, "Disables the layer. If a layer is disabled, no node will get triggered in it's Layout.",
                               false);
            if (i == 2)
                DelayedTooltip(nullptr,
                               "If a layer is in the Preview only mode, it means the nodes will get executed, but the "
                               "content won't get rendered to the selected mapping.\nUseful for preview-ing content if "
                               "the layer's track is expanded.",
                               false);
        }
        ImGui::EndCombo();
    }
    LayerTimeline* timeline = OwningTimeline();
    if (timeline && timeline->HasLane(Lane()) && timeline->GetLaneFlag(Lane(), kLaneFlagMuted))
        TextPaletteColor(13, "Parent lane is in preview mode");
}

void VLayer::DrawFadeFields()
{
    SeparatorWithText("Fades");
    DragFloatProperty("Master fade", MasterFade, 0.01f, 0.0f, 1.0f);
    DragFloatProperty("Master volume", MasterVol, 0.01f, 0.0f, 1.0f);

    // A stored mode without a label is shown by its number.
    char number[16];
    const char* shown = LayerCrossfadeModeLabel(CFadeMode.current);
    if (!shown)
    {
        std::snprintf(number, sizeof number, "%d", CFadeMode.current);
        shown = number;
    }
    if (ImGui::BeginCombo("Crossfade", shown))
    {
        for (int32_t mode = 0; mode < 4; ++mode)
        {
            if (ImGui::Selectable(LayerCrossfadeModeLabel(mode), mode == CFadeMode.current)) CFadeMode.Set(mode);
            if (mode == LayerCrossfade_FadeDip)
                DelayedTooltip(nullptr, "Fading-out content dips in its opacity when transitioning", false);
            if (mode == LayerCrossfade_FadeHold)
                DelayedTooltip(nullptr, "Fading-out content keeps its opacity when transitioning", false);
        }
        ImGui::EndCombo();
    }
    DelayedTooltip(nullptr, "Crossfade type", false);

    if (CFadeMode.current == LayerCrossfade_FadeDip || CFadeMode.current == LayerCrossfade_FadeHold)
    {
        DragFloatProperty("Crossfade time [s]##sect", CrossingFade, 1.0f, 0.0f, FLT_MAX);
        DelayedTooltip(nullptr, "Transition time on timeline jump", false);
    }

    CheckboxProperty("Apply playhead fades", UseTLFades);
    DelayedTooltip(nullptr, "If checked, parent Timeline's Fade out and Fade in times will get applied to this layer.",
                   false);
}

void VLayer::DrawProperties()
{
    CommitLeftLayerNotes();
    ImGui::PushID(static_cast<int>(VXId()));
    // The layer's variables table; private groups are the program's own and stay hidden here.
    if (ImGui::CollapsingHeader("Layer variables", ImGuiTreeNodeFlags_DefaultOpen) && variables)
        variables->DrawWindow(this, true);

    DrawEndTimeField();
    DrawStateCombo();
    CheckboxProperty("Locked", Locked);
    DelayedTooltip(nullptr, "Locks the layer. Prevents accidentally moving it.", false);
    DrawFadeFields();
    DrawRunOnSection();

    if (ImGui::CollapsingHeader("Notes"))
    {
        if (ImGui::InputTextMultiline("##layernotes", Notes.Buffer(), 520,
                                      ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 4.0f)))
            gNotesEdit = NotesEdit{VXId(), ImGui::GetItemID()};
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            gNotesEdit = NotesEdit{};
            Notes.Commit();
        }
    }
    ImGui::PopID();
}
