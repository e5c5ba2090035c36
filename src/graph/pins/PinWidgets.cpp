// The value editors on the rows of unconnected value inputs: on a node canvas the widget
// follows the canvas zoom and sits where the row's label ends; in a panel it takes the layout
// position. A drag updates the value live and leaves one undo entry when it ends.
#include "core/util/SmallDataHelpers.h"
#include "ui/NumericFields.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "graph/wires/VConnection.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/Buttons.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <algorithm>
#include <cstdio>
#include <imgui.h>
#include <imgui_internal.h>

namespace
{
// The common frame of a value widget: width, position and id scope; the caller pops it.
void BeginValueWidget(const VNodeInputOutput& pin, ImDrawList* drawList, const ImVec2& position)
{
    float width = pin.GetWidgetWidth();
    if (drawList)
    {
        width *= CurrentNodeCanvas().Scale();
        ImGui::SetCursorScreenPos(position);
    }
    width *= UiScale;
    pin.PushUidIdScope();
    ImGui::PushItemWidth(width);
}

void EndValueWidget()
{
    ImGui::PopItemWidth();
    ImGui::PopID();
}

// The canvas zoom factor of a widget on a node canvas (1 in a panel).
float WidgetZoom(ImDrawList* drawList) { return drawList ? CurrentNodeCanvas().Scale() : 1.0f; }

// A choice among rows: the preview is the label of v, or `none` when v names no row. Clicking
// row k sets the value to k (one undo record when it changes) and steps the change counter,
// also when k was already the value, so that a repeated pick still reaches the readers.
void ChoiceCombo(VIntegerInput& pin, const char* id, int32_t v, int32_t rows, const char* none,
                 const char* (*labelOf)(const VIntegerInput&, int32_t))
{
    char number[16];
    const char* preview = labelOf(pin, v);
    if (!preview)
    {
        if (none)
            preview = none;
        else
        {
            std::snprintf(number, sizeof number, "%d", v);
            preview = number;
        }
    }
    if (!ImGui::BeginCombo(id, preview)) return;
    for (int32_t k = 0; k < rows; ++k)
    {
        ImGui::PushID(k);
        const char* label = labelOf(pin, k);
        if (ImGui::Selectable(label ? label : "", k == v))
        {
            pin.value.Set(k, PropFlag_Edit);
            pin.StepChangeCounter();
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

const char* OwnLabel(const VIntegerInput& pin, int32_t k)
{
    const std::string* s = k < 0 ? nullptr : pin.labels.At(static_cast<size_t>(k));
    return s ? s->c_str() : nullptr;
}

const char* EnumeratedLabel(const VIntegerInput& pin, int32_t k)
{
    return VIntegerInput::EnumerationLabel(pin.enumerator, k);
}

const char* EnumerationComboId(int32_t enumerator)
{
    switch (enumerator)
    {
    case 12: return "##gradient";
    case 13:
    case 14: return "##playmode";
    case 15: return "##landmarkmode";
    default: return "##value";
    }
}

// Vector widgets: Ctrl edits proportionally for this widget only; each component is kept in
// its own range.
template <class Vec>
float VectorDragSpeed(const Vec& lo, const Vec& hi, int dragRate, bool variable)
{
    float mn = lo[0], mx = hi[0];
    for (int i = 1; i < Vec::length(); ++i) mn = std::min(mn, lo[i]), mx = std::max(mx, hi[i]);
    return GetDragSpeed(mn, mx, dragRate, variable);
}

// The size of the small icon buttons beside value fields, in canvas units.
constexpr float kSmallIconButton = 16.0f;
}  // namespace

void VXFloatInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    BeginValueWidget(*this, drawList, position);
    // Mode 1 ("As Time"): the value is a time in seconds, shown as hours, minutes, seconds and
    // frames at the project rate when UseHMSF is on.
    if (mode.Value() == 1)
    {
        DragTimeProperty("##value", gTimecodePinsUseHmsf, value, PinTimecodeRate());
        EndValueWidget();
        return;
    }
    const float lo = minimum.Value(), hi = maximum.Value();
    const float speed = GetDragSpeed(lo, hi, dragRate.Value(), ownerVariable != nullptr);
    DragFloatProperty("##value", value, speed, &lo, &hi, "%.3f");
    EndValueWidget();
}

void VBooleanInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    BeginValueWidget(*this, drawList, position);
    CheckboxProperty("##value", value);
    EndValueWidget();
}

void VColorInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    BeginValueWidget(*this, drawList, position);
    PinColor& c = *value.ValuePtr();
    const bool changed = ColorEditFinite("##value", &c.x, 4);
    // The end of an edit is taken before the start of the next: a press that moves from one
    // channel's field to another ends the first edit and begins the second in the same frame.
    if (ImGui::IsItemDeactivatedAfterEdit())
        value.Commit(0);
    else if (changed)
        value.NotifySecond();
    if (ImGui::IsItemDeactivated()) editing = false;
    if (ImGui::IsItemActivated()) editing.BeganWith(ImGui::GetActiveID());
    EndValueWidget();
}

void VXResolutionInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    BeginValueWidget(*this, drawList, position);
    const glm::ivec2 lo = minimum.Value(), hi = maximum.Value();
    const float speed = GetDragSpeed(static_cast<float>(std::min(lo.x, lo.y)), static_cast<float>(std::max(hi.x, hi.y)),
                                     dragRate.Value(), ownerVariable != nullptr);
    // Ctrl keeps the width-to-height ratio for this edit only.
    ProportionalEditActive = IsControlDown;
    DragIVec2Property("##value", value, speed, &lo, &hi);
    EndProportionalEdit();
    EndValueWidget();
}

void VStringInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    BeginValueWidget(*this, drawList, position);
    InputTextProperty(value);
    EndValueWidget();
}

void VIntegerInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    BeginValueWidget(*this, drawList, position);
    if (mode.Value() == 1)
    {
        const int32_t v = GetValue();
        const int32_t count = static_cast<int32_t>(labels.Size());
        // A value naming no label shows "(None)" and stays: drawing changes no value, so the
        // peers (which do not draw the pin) and the undo history hold what is shown.
        PushUiSpacing(static_cast<float>(static_cast<int>(WidgetZoom(drawList) * 12.0f * 8.0f / 12.0f)));
        ChoiceCombo(*this, "##value", v, count, "(None)", &OwnLabel);
        PopUiSpacing();
    }
    else if (enumerator == 0 || enumerator == -1)
    {
        const int32_t lo = minimum.Value(), hi = maximum.Value();
        const float speed = GetDragSpeed(static_cast<float>(lo), static_cast<float>(hi), dragRate.Value(),
                                         ownerVariable != nullptr);
        if (DragIntRangeProperty("##value", value, speed, lo, hi)) StepChangeCounter();
    }
    else
    {
        PushUiSpacing(8.0f);
        if (enumerator >= 1 && enumerator <= kIntegerEnumerationCount)
            ChoiceCombo(*this, EnumerationComboId(enumerator), GetValue(),
                        static_cast<int32_t>(EnumerationLabels(enumerator).size()), nullptr, &EnumeratedLabel);
        PopUiSpacing();
    }
    EndValueWidget();
}

void VVec2Input::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    BeginValueWidget(*this, drawList, position);
    const glm::vec2 lo = minimum.Value(), hi = maximum.Value();
    const float speed = VectorDragSpeed(lo, hi, dragRate.Value(), ownerVariable != nullptr);
    ProportionalEditActive = IsControlDown;
    DragVec2Property("##value", value, speed, &lo, &hi);
    EndProportionalEdit();
    EndValueWidget();
}

void VVec3Input::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    BeginValueWidget(*this, drawList, position);
    const glm::vec3 lo = minimum.Value(), hi = maximum.Value();
    const float speed = VectorDragSpeed(lo, hi, dragRate.Value(), ownerVariable != nullptr);
    ProportionalEditActive = IsControlDown;
    DragVec3Property("##value", value, speed, &lo, &hi, false);
    EndProportionalEdit();
    EndValueWidget();
}

void VXTimeCodeInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    const float zoom = WidgetZoom(drawList);
    const float button = kSmallIconButton * zoom * UiScale;
    BeginValueWidget(*this, drawList, position);
    ImGui::PopItemWidth();
    ImGui::PushItemWidth(std::max(1.0f, GetWidgetWidth() * zoom * UiScale - button - ImGui::GetStyle().ItemSpacing.x));
    const bool useHmsf = gTimecodePinsUseHmsf;
    const glm::ivec4 mn = minimum.Value(), mx = maximum.Value();
    const timecodeHMSF lo{mn.x, mn.y, mn.z, mn.w}, hi{mx.x, mx.y, mx.z, mx.w};
    DragTimecodeProperty("##value", useHmsf && displayFormat == kTimecodeFormatSeconds, value, &negative,
                         PinTimecodeRate(), IconAtlasTexture, &lo, &hi);
    if (!useHmsf)
    {
        ImGui::SameLine();
        if (IconButton("##timemodeswitch", IconAtlasTexture, ImVec2(button, button), ImVec2(0.0f, 0.0f), 73,
                       ImVec4(1.0f, 1.0f, 1.0f, 1.0f)))
            ImGui::OpenPopup("time_in_context_menu");
        PushUiSpacing(8.0f);
        if (ImGui::BeginPopup("time_in_context_menu"))
        {
            if (ImGui::MenuItem("Sec", nullptr, displayFormat == kTimecodeFormatSeconds))
                displayFormat = kTimecodeFormatSeconds;
            if (ImGui::MenuItem("F", nullptr, displayFormat == kTimecodeFormatFrames)) displayFormat = kTimecodeFormatFrames;
            if (ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        PopUiSpacing();
    }
    EndValueWidget();
}
