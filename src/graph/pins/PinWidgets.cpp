// The value editors on the rows of unconnected value inputs: on a node canvas the widget
// follows the canvas zoom and sits where the row's label ends; in a panel it takes the layout
// position. A drag updates the value live and leaves one undo entry when it ends.
#include "core/util/SmallDataHelpers.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <imgui.h>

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
    ImGui::PushID(pin.UidText().c_str());
    ImGui::PushItemWidth(width);
}

void EndValueWidget()
{
    ImGui::PopItemWidth();
    ImGui::PopID();
}
}  // namespace

void VXFloatInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    BeginValueWidget(*this, drawList, position);
    // Mode 1 (a time in seconds or hours:minutes:seconds:frames) waits for the project
    // timecode rate; until then every mode edits the plain number.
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
    const bool changed = ImGui::ColorEdit4("##value", &c.x);
    if (ImGui::IsItemActivated()) editing = true;
    if (ImGui::IsItemDeactivatedAfterEdit())
        value.Commit(0);
    else if (changed)
        value.NotifySecond();
    if (ImGui::IsItemDeactivated()) editing = false;
    EndValueWidget();
}

void VXResolutionInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    BeginValueWidget(*this, drawList, position);
    const glm::ivec2 lo = minimum.Value(), hi = maximum.Value();
    const float speed = GetDragSpeed(static_cast<float>(std::min(lo.x, lo.y)), static_cast<float>(std::max(hi.x, hi.y)),
                                     dragRate.Value(), ownerVariable != nullptr);
    const int mn[2] = {lo.x, lo.y};
    const int mx[2] = {hi.x, hi.y};
    // Ctrl keeps the width-to-height ratio for this edit only.
    ProportionalEditActive = IsControlDown;
    DragIVec2Property("##value", value, speed, mn, mx);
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
