// The timecode tables of the DMX in window.
#include "dmx/DmxTimecodeInputs.h"

#include "core/object/UndoController.h"
#include "dmx/DmxController.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/VWindowBase.h"

#include <imgui.h>

#include <algorithm>
#include <cstddef>

namespace vxdmx
{
namespace
{
constexpr int kIconPlus = 32;
constexpr int kMaxOldThreshold = 512;

ImVec2 IconSize()
{
    const float side = ImGui::GetFrameHeight();
    return ImVec2(side, side);
}

// One input's row; true when its remove button was pressed.
bool DrawInputRow(DMXTimecodeContainer& input)
{
    bool remove = false;
    ImGui::PushID(&input);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    // The field spans the whole name: a name read from a file may fill its 31 bytes, and a
    // shorter field cannot give it back when an edit is given up with Escape.
    ImGui::InputText("##name", input.Name.Buffer(), sizeof(input.Name.current));
    if (ImGui::IsItemDeactivated()) input.Name.Commit();

    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    DragTimecodeProperty("##Offset", true, input.Offset, &input.OffsetNegative, 30.0f, IconAtlasTexture);

    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    const int lo = 0, hi = kMaxOldThreshold;
    int threshold = input.OldThreshold.current;
    if (InputIntStepper("##Old information threshold", &threshold, &lo, &hi, "%d"))
    {
        input.OldThreshold.Store(std::clamp(threshold, lo, hi));
        if (!ImGui::IsItemActive()) input.OldThreshold.Commit();
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) input.OldThreshold.Commit();
    DelayedTooltip(nullptr,
                   "Number of application loops that marks incoming timecode as invalid.\n"
                   "Triggers when no new information is received.",
                   false);

    ImGui::TableNextColumn();
    const DmxReceivedTimecode& r = input.received;
    ImGui::Text("Timecode + Offset: [%s%02d:%02d:%02d:%02d]", r.negative ? "-" : "", r.time.hours, r.time.minutes,
                r.time.seconds, r.time.frames);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", input.Address.c_str());
    ImGui::Text("Type: %s", TimecodeTypeLabel(r.type));

    ImGui::TableNextColumn();
    ImGui::PushID("##rem");
    if (DeleteIconButton(IconSize(), ImGui::GetColorU32(ImGuiCol_Text))) remove = true;
    ImGui::PopID();
    DelayedTooltip(nullptr, "Remove", false);
    ImGui::PopID();
    return remove;
}
}  // namespace

void DrawDmxTimecodeInputs(DMXController& dmx)
{
    DmxTimecodeInputs& inputs = dmx.TimecodeInputs();
    SeparatorWithText("Timecode inputs");
    DMXTimecodeContainer* marked = nullptr;
    std::ptrdiff_t createFrom = -1;
    {
        std::lock_guard<std::mutex> lock(inputs.Lock());
        const bool table = !inputs.Timecodes.Empty();
        if (table && ImGui::BeginTable("solid_timecodes", 5, ImGuiTableFlags_RowBg))
        {
            const float em = ImGui::GetFontSize();
            ImGui::TableSetupColumn(" Source", ImGuiTableColumnFlags_WidthFixed, 10.0f * em);
            ImGui::TableSetupColumn("Offset", ImGuiTableColumnFlags_WidthFixed, 16.0f * em);
            ImGui::TableSetupColumn("Grace period", ImGuiTableColumnFlags_WidthFixed, 8.0f * em);
            ImGui::TableSetupColumn("Time", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, IconSize().x);
            ImGui::TableHeadersRow();
            for (DMXTimecodeContainer* input : inputs.Timecodes)
                if (input && DrawInputRow(*input)) marked = input;
            ImGui::EndTable();
        }
        if (!inputs.recent.empty())
        {
            if (table) ImGui::Spacing();
            if (ImGui::BeginTable("wild_timecodes", 4, ImGuiTableFlags_RowBg))
            {
                const float em = ImGui::GetFontSize();
                ImGui::TableSetupColumn(" Source", ImGuiTableColumnFlags_WidthFixed, 10.0f * em);
                ImGui::TableSetupColumn("Time", ImGuiTableColumnFlags_WidthFixed, 8.0f * em);
                ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthStretch);
                ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, IconSize().x);
                ImGui::TableHeadersRow();
                for (std::size_t i = 0; i < inputs.recent.size(); ++i)
                {
                    const DmxRecentTimecodeSender& s = inputs.recent[i];
                    ImGui::PushID(int(i));
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(s.address.c_str());
                    ImGui::TableNextColumn();
                    ImGui::Text("[%02d:%02d:%02d:%02d]", s.hours, s.minutes, s.seconds, s.frames);
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(TimecodeTypeLabel(s.type));
                    ImGui::TableNextColumn();
                    if (IconButton("##create", IconAtlasTexture, IconSize(), ImVec2(0, 0), kIconPlus, ImVec4(1, 1, 1, 1)))
                        createFrom = std::ptrdiff_t(i);
                    DelayedTooltip(nullptr, "Create reference", false);
                    ImGui::PopID();
                }
                ImGui::EndTable();
            }
        }
    }
    // The edits take the lock themselves, after the tables.
    if (marked) inputs.RemoveInput(marked);
    if (createFrom >= 0) inputs.CreateReference(std::size_t(createFrom));
}
}  // namespace vxdmx
