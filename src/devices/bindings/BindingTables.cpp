// The sections and shared cells of the MIDI and OSC binding tables.
#include "devices/bindings/BindingTables.h"

#include "core/util/StringHelpers.h"
#include "devices/bindings/BindingTargets.h"
#include "devices/bindings/BindingValues.h"
#include "graph/pins/VNodeInputOutput.h"
#include "layers/VLayer.h"
#include "variables/VVariable.h"
#include "stage/ViewportActor.h"
#include "timeline/DataBind.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"
#include "ui/NumericFields.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <imgui.h>

namespace
{
std::vector<DataBind*> Select(const std::vector<DataBind*>& bindings, const std::function<bool(const VVariable*)>& in)
{
    std::vector<DataBind*> out;
    for (DataBind* b : bindings)
        if (b && b->Variable.current && in(b->Variable.current)) out.push_back(b);
    return out;
}

void DrawRows(const std::vector<DataBind*>& rows, const BindingTableLayout& layout)
{
    for (DataBind* binding : rows)
    {
        ImGui::PushID(binding);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        DrawBindingVariableIcon(*binding);
        ImGui::TableSetColumnIndex(1);
        DrawBindingVariableName(*binding);
        ImGui::TableSetColumnIndex(2);
        ImGui::TextUnformatted(BindComponentLabel(binding->Variable.current->dataType, binding->Component.current));
        ImGui::TableSetColumnIndex(3);
        if (layout.drawControlCell) layout.drawControlCell(*binding);
        ImGui::TableSetColumnIndex(4);
        DrawBindingValueCell(*binding);
        int column = 5;
        if (layout.drawAfterValueCell)
        {
            ImGui::TableSetColumnIndex(column++);
            layout.drawAfterValueCell(*binding);
        }
        ImGui::TableSetColumnIndex(column);
        DrawBindingDataLight(*binding);
        ImGui::PopID();
    }
}

// A tree node holding the section's rows, titled by the whole of `title`; nothing for a section
// without bindings.
void DrawSection(const std::vector<DataBind*>& rows, const void* id, const std::string& title, const BindingTableLayout& layout)
{
    if (rows.empty()) return;
    ImGui::PushID(id);
    if (NameTreeNode(title, 0, ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (ImGui::BeginTable("map_container", layout.columns, ImGuiTableFlags_RowBg))
        {
            if (layout.setupColumns) layout.setupColumns();
            DrawRows(rows, layout);
            ImGui::EndTable();
        }
        ImGui::TreePop();
    }
    ImGui::PopID();
}
} // namespace

void DrawBindingSections(const std::vector<DataBind*>& bindings, VXTimeline* timeline, const BindingTableLayout& layout)
{
    if (timeline)
        ImGui::PushID(timeline);
    else
        ImGui::PushID(layout.globalHeaderId);
    // The header row alone, so that every section below lines up with it.
    if (ImGui::BeginTable("map_container", layout.columns))
    {
        if (layout.setupColumns) layout.setupColumns();
        ImGui::TableHeadersRow();
        ImGui::EndTable();
    }
    if (timeline)
    {
        for (VLayer* layer : timeline->Layers.Items())
        {
            if (!layer) continue;
            DrawSection(Select(bindings, [layer](const VVariable* v) { return LayerOfVariable(v) == layer; }), layer,
                        layer->Name.Text(), layout);
        }
    }
    else
    {
        DrawSection(Select(bindings, IsGlobalListVariable), layout.globalSectionId, "Global Variables", layout);
        for (ViewportActor* actor : BindingStageObjects())
        {
            DrawSection(Select(bindings,
                               [actor](const VVariable* v) { return StageObjectOfVariable(v) == static_cast<VXObject*>(actor); }),
                        actor, actor->Name.Text(), layout);
        }
    }
    ImGui::PopID();
}

void DrawBindingTimelineHeaders(const std::vector<DataBind*>& bindings, const BindingTableLayout& layout)
{
    if (TimelineManager* manager = GetTimelineManager())
        for (VXTimeline* timeline : manager->AllTimelines())
            if (NameCollapsingHeader(timeline->Name.Text(), static_cast<int>(timeline->VXId()), ImGuiTreeNodeFlags_DefaultOpen))
                DrawBindingSections(bindings, timeline, layout);
    if (ImGui::CollapsingHeader("Global variables and viewport objects", ImGuiTreeNodeFlags_DefaultOpen))
        DrawBindingSections(bindings, nullptr, layout);
}

namespace
{
// A variable's data type in its pins' colour.
ImU32 TypeColour(const VVariable* variable)
{
    const VNodeInput* pin = variable ? const_cast<VVariable*>(variable)->GetInput() : nullptr;
    return PaletteColorU32(pin ? pin->displayType : 2);
}

constexpr int kVariableIcon = 46, kDataLightIcon = 58;
// The bytes of a fixed-size text's buffer (its characters and the zero byte).
template <size_t N>
constexpr size_t BufferBytes(const VXSizedStringProperty<N>&)
{
    return N;
}
}  // namespace

void DrawBindingVariableIcon(const DataBind& binding)
{
    const float size = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    DrawAtlasIcon(IconAtlasTexture, p, ImVec2(size, size), ImVec2(0, 0), kVariableIcon, TypeColour(binding.Variable.current));
}

void DrawBindingVariableName(DataBind& binding)
{
    VVariable* variable = binding.Variable.current;
    // The layer-connection state colours the name as in the variables window; its frame has
    // the colour of the variable's data type.
    const int state = variable->ConnectionState;
    const int colour = state == 0 ? 3 : state == 1 ? 13 : state == 2 ? 14 : variable->Removable ? 2 : 30;
    ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(colour));
    ImGui::PushStyleColor(ImGuiCol_Border, TypeColour(variable));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    if (variable->Removable)
    {
        // The field edits the name's own buffer: a copy made each frame would hold the old name
        // on the frame another field takes the focus (a click on the row above), and the text
        // typed would be committed as the old one.
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputText("###name", variable->Name.Buffer(), BufferBytes(variable->Name), ImGuiInputTextFlags_AutoSelectAll);
        if (ImGui::IsItemDeactivatedAfterEdit()) variable->Name.Commit();
    }
    else
    {
        ImGui::TextUnformatted(variable->Name.Text());
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), TypeColour(variable));
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
}

void DrawBindingValueCell(DataBind& binding)
{
    binding.Variable.current->DrawValueWidget();
    if (binding.BindStatus == BindStatus_NoData)
    {
        ImGui::SameLine();
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(PaletteColorU32(6)), "No data");
    }
    else if (binding.BindStatus == BindStatus_Incompatible)
    {
        ImGui::SameLine();
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(PaletteColorU32(13)), "Incompatible type");
    }
}

void DrawBindingDataLight(const DataBind& binding)
{
    const float size = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    const bool bright = binding.BindStatus == BindStatus_Written || binding.BindStatus == BindStatus_Incompatible;
    const int colour = binding.BindStatus == BindStatus_Incompatible ? 13 : 3;
    DrawAtlasIcon(IconAtlasTexture, p, ImVec2(size, size), ImVec2(0, 0), kDataLightIcon,
                  PaletteColorU32(colour, bright ? 1.0f : 0.5f));
    if (ImGui::IsItemHovered()) DelayedTooltipLines("Data", {"Blinks green on data received"}, false, PaletteColorU32(2));
}

// The field grows with the address: a stored address may be of any length, which a fixed
// buffer would cut and then store cut.
void EditAddressField(const char* label, VXProperty<std::string>& property)
{
    std::string text = property.current;
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (InputStdString(label, text, ImGuiInputTextFlags_AutoSelectAll))
    {
        property.Store(text);
        property.InvokeCallback(true);
        property.NotifySecond();
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) property.Commit();
}

void EditControlField(const char* label, VXProperty<int32_t>& property)
{
    int value = property.current;
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool changed = InputIntStepper(label, &value, nullptr, nullptr, "%d");
    if (changed)
    {
        property.Store(value);
        property.InvokeCallback(true);
        property.NotifySecond();
    }
    if (ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive())) property.Commit();
}

void EditCheckbox(const char* label, VXProperty<bool>& property)
{
    bool value = property.current;
    if (ImGui::Checkbox(label, &value))
    {
        property.Store(value);
        property.Commit();
    }
}
