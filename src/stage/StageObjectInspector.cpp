// The inspector panel every stage object shares and the pieces the classes call from their own
// sections. Drags change the object live and commit once when the widget is released, so that a
// drag is one undo step.
#include "stage/ViewportActor.h"

#include "core/object/UndoController.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "devices/video/ContentOverride.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <glm/gtc/quaternion.hpp>

namespace
{
void Tooltip(const char* text) { DelayedTooltip(nullptr, text, false); }

void ReadOnlyVec3(const char* label, const glm::vec3& v)
{
    ImGui::Text("%s: %.3f, %.3f, %.3f", label, v.x, v.y, v.z);
}

// A colour editor on a vec3 property that follows the edit rule; true when the edit ended.
bool ColorProperty(const char* label, VXProperty<glm::vec3>& property, ImGuiColorEditFlags flags = 0)
{
    const bool changed = ImGui::ColorEdit3(label, &property.ValuePtr()->x, flags);
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        property.Commit(PropFlag_Edit);
        return true;
    }
    if (changed)
    {
        property.InvokeCallback(true);
        property.NotifyEdited();
    }
    return false;
}

// An integer stepper on an int property; each change commits (one step per click or typed value).
bool IntStepperProperty(const char* label, VXProperty<int32_t>& property, const int* minimum, const int* maximum)
{
    int value = property.current;
    if (!InputIntStepper(label, &value, minimum, maximum, "%d")) return false;
    if (minimum && value < *minimum) value = *minimum;
    if (maximum && value > *maximum) value = *maximum;
    if (value == property.current) return false;
    property.Set(value, PropFlag_Edit);
    return true;
}
}

void ViewportActor::RefreshOverrideAndContent()
{
    if (HasCapability(CapabilityFlags_HasContentOverride) && OverrideFrame) OverrideFrame->ReleaseSourceFrame();
    InvalidateContent();
}

void ViewportActor::UpdateOrientationFromEuler(const glm::vec3& eulerDegrees, int flags)
{
    const glm::quat q(glm::radians(eulerDegrees));
    Rotation.Set(q, flags);
    // Keep the angles as typed: a round trip through the quaternion may fold them.
    Rotation.EulerDegrees = eulerDegrees;
}

void ViewportActor::DrawInspector()
{
    ImGui::PushID(static_cast<int>(VXId()));

    if (ImGui::CollapsingHeader("General", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Locked.current)
        {
            ImGui::Text("Name: %s", Name.Text());
            if (DMXIndex.current == -1)
                ImGui::TextUnformatted("Index: Not assigned");
            else
                ImGui::Text("Index: %d", DMXIndex.current);
            ReadOnlyVec3("Position", Position.current);
            ReadOnlyVec3("Rotation", Rotation.EulerDegrees);
            ReadOnlyVec3("Size", Size.current);
            CheckboxProperty("Locked", Locked);
        }
        else
        {
            if (InputSizedString32("Name", Name)) RefreshOverrideAndContent();
            Tooltip("Name of the object.");

            const bool trackerDriven = HasCapability(CapabilityFlags_TrackerFollow) && Apply.current;
            if (trackerDriven) ImGui::BeginDisabled();

            if (DragVec3Property("Position", Position, 0.01f)) OnPositionEdited();
            Tooltip("Position (XYZ) of the object in the Viewport in meters.");

            glm::vec3 euler = Rotation.EulerDegrees;
            const bool turned = DragScalarClampedN("Rotation", ImGuiDataType_Float, &euler.x, 3, 1.0f, nullptr,
                                                   nullptr, "%.3f");
            if (turned)
            {
                UpdateOrientationFromEuler(euler, PropFlag_Intermediate);
                Rotation.NotifyEdited();
                OnRotationEdited();
            }
            if (ImGui::IsItemDeactivatedAfterEdit())
            {
                const bool changed = !(Rotation.current == Rotation.committed);
                Rotation.Commit(PropFlag_Edit);
                if (changed) OnRotationEdited();
            }
            Tooltip("Roll (X), Pitch (Y), Yaw (Z) rotation of the object in the viewport.");

            if (Type != ViewportActorType_Projector && Type != ViewportActorType_Marker &&
                Type != ViewportActorType_ZovAdaruSystem)
            {
                bool uniform = Uniform.current;
                if (ImGui::Checkbox("Uniform size", &uniform))
                {
                    UndoController* undo = GetUndoController();
                    const bool own = undo && !undo->InTransaction();
                    if (own) undo->BeginTransaction("Uniform size");
                    const glm::vec3 s = Size.current;
                    Size.Set(glm::vec3(s.x), PropFlag_Edit);
                    Uniform.Set(uniform, PropFlag_Edit);
                    if (own) undo->EndTransaction(true);
                    ConstrainSize();
                }
                Tooltip("If checked, you'll only be able to scale the object proportionally.");
                if (DragVec3Property("Scale", Size, 0.1f, nullptr, nullptr, Uniform.current)) ConstrainSize();
                Tooltip("Scale of the object in XYZ.");
            }
            DrawSizeInfo();
            if (trackerDriven) ImGui::EndDisabled();

            CheckboxProperty("Hidden", Hidden);
            Tooltip("If checked, the object will be hidden in the viewport. Most functionalities will still work.");
            CheckboxProperty("Locked", Locked);
            Tooltip("Locks the object to prevent accidentally moving it.");
        }
        DrawNDisplaySection();
    }

    DrawContentSectionHook();
    DrawTypeSection();
    DrawPreviewSection();

    if (ImGui::CollapsingHeader("Rendering", ImGuiTreeNodeFlags_DefaultOpen))
    {
        DrawEditColor();
        ImGui::Checkbox("Show labels", &ShowLabel);
        Tooltip("Shows label in the Viewport.");
        DrawRenderModeSection();
    }

    DrawNotesSection();
    ImGui::PopID();
}

void ViewportActor::DrawOutputOpacity()
{
    const float lo = 0.0f;
    const float hi = 1.0f;
    DragFloatProperty("Output opacity", Opacity, 0.01f, &lo, &hi, "%.3f");
    Tooltip("Content opacity multiplier that is applied when pushing content to outputs.");
}

bool ViewportActor::DrawEditColor()
{
    bool ended = false;
    if (Locked.current)
    {
        const glm::vec3 c = Color.current;
        ImGui::ColorButton("Edit color", ImVec4(c.x, c.y, c.z, 1.0f));
    }
    else
        ended = ColorProperty("Edit color", Color);
    Tooltip("Determines the GUI color.");
    if (ended) RefreshOverrideAndContent();
    return ended;
}

void ViewportActor::DrawNotesSection()
{
    if (!ImGui::CollapsingHeader("Notes")) return;
    const bool changed = ImGui::InputTextMultiline("##vpnotes", Notes.Buffer(), 520,
                                                   ImVec2(-1.0f, ImGui::GetTextLineHeight() * 4.0f));
    (void)changed;
    if (ImGui::IsItemDeactivatedAfterEdit()) Notes.Commit();
}

void ViewportActor::DrawContentOverrideMenu()
{
    if (!ImGui::BeginMenu("Content override")) return;
    for (const VLabel& mode : ContentOverrideLabels)
    {
        if (ImGui::RadioButton(mode.label, Override.current == mode.value) &&
            HasCapability(CapabilityFlags_HasContentOverride) && Override.current != mode.value)
        {
            Override.Set(mode.value, PropFlag_Edit);
            RefreshOverrideAndContent();
        }
    }
    ImGui::Separator();
    ImGui::PushItemWidth(128.0f * ImGui::GetIO().FontGlobalScale);
    const int one = 1;
    const int four = 4;
    const int most = 1920;
    auto release = [this] {
        if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
    };
    bool lastEnded = false;
    switch (Override.current)
    {
    case ContentOverride_EditColor:
        lastEnded = ColorProperty("Value##customOverride", Color);
        break;
    case ContentOverride_TravelingGradient:
    case ContentOverride_TravelingLines:
    {
        const bool gradient = Override.current == ContentOverride_TravelingGradient;
        if (IntStepperProperty(gradient ? "1/Column##thick" : "Line thickness##thick", OverrideLine0, &one, &most))
            release();
        if (IntStepperProperty(gradient ? "Speed##speed" : "Line speed##speed", OverrideLine1, nullptr, nullptr))
            release();
        ImGui::Separator();
        ColorProperty("Background##override", OverrideLine2);
        lastEnded = ColorProperty(gradient ? "Gradient color##override" : "Line color##override", OverrideLine3);
        break;
    }
    case ContentOverride_Strobe:
        if (IntStepperProperty("Line thickness##thick", OverrideLine0, &one, &most)) release();
        if (IntStepperProperty("Line speed##speed", OverrideLine1, nullptr, nullptr)) release();
        if (CheckboxProperty("Symbols", OverrideSymbols)) release();
        break;
    case ContentOverride_DotPattern:
        if (IntStepperProperty("Circle box size##thick", OverrideBoxSize, &four, &most)) release();
        lastEnded = ImGui::IsItemDeactivatedAfterEdit();
        break;
    default:
        break;
    }
    if (lastEnded) release();
    ImGui::PopItemWidth();
    ImGui::EndMenu();
}
