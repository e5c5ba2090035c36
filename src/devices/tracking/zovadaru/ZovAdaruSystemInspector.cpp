// The ZovAdaru system's inspector: its source device and followed trackers (under "Content")
// and its drawing options (under "Rendering").
#include "devices/tracking/zovadaru/VXZovAdaruSystemObject.h"

#include "devices/VDeviceNode.h"
#include "stage/SceneRoot.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/VWindowBase.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kIconVisible = 26;
constexpr int kIconHidden = 27;
constexpr int kIconRemove = 15;
constexpr int32_t kAntilatencySourceType = 10033;
constexpr int32_t kRttrpSourceType = 10015;
const float kHugeFloat = 3.4028235e38f;

void MultiplierField(const char* label, VXProperty<float>& property)
{
    const float lo = 0.001f;
    DragFloatProperty(label, property, 0.1f, &lo, &kHugeFloat, "%.3f");
    DelayedTooltip("Position multiplier", "Multiplier for incoming position data", false);
}
}  // namespace

void VXZovAdaruSystemObject::DrawSourcesSection()
{
    SeparatorWithText("Source");
    const std::vector<int32_t> types = GetSourceDeviceTypes();
    VDeviceNode* chosen = nullptr;
    if (SourceDeviceCombo("Tracker device", Device.current,
                          [&types](const VDeviceNode& d) {
                              return std::find(types.begin(), types.end(), d.DeviceType()) != types.end();
                          },
                          chosen))
        SetSourceDevice(chosen);
    if (!Device.current) return;

    if (Device.current->DeviceType() == kAntilatencySourceType)
    {
        CheckboxProperty("Show Antilatency environment", HelperMarker);
        if (HelperMarker.current) MultiplierField("Marker position multiplier", MarkerMultiplier);
    }

    auto& points = BeaconCollection.items;
    SimpleFollowerPoint* removing = nullptr;
    if (points.empty())
        ImGui::TextUnformatted("No trackers ...");
    else if (ImGui::BeginTable("pointData", 3, ImGuiTableFlags_SizingFixedFit))
    {
        const float cell = 24.0f * UiScale;
        ImGui::TableSetupColumn("Trackers##Nametr", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("##visible", ImGuiTableColumnFlags_WidthFixed, cell);
        ImGui::TableSetupColumn("##Remove ", ImGuiTableColumnFlags_WidthFixed, cell);
        ImGui::TableHeadersRow();
        const ImVec2 icon(ImGui::GetTextLineHeight(), ImGui::GetTextLineHeight());
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            SimpleFollowerPoint* p = points[i];
            if (!p) continue;
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::SetNextItemWidth(-1.0f);
            InputSizedString64("##bcnledid", p->Names);
            ImGui::TableSetColumnIndex(1);
            char label[48];
            std::snprintf(label, sizeof label, "Show/Hide##pp%zd", static_cast<std::ptrdiff_t>(i));
            if (IconButtonWithTooltip(label, IconAtlasTexture, icon, ImVec2(0, 0),
                                      p->Visible.current ? kIconVisible : kIconHidden, ImVec4(1, 1, 1, 1)))
                p->Visible.Set(!p->Visible.current, PropFlag_Edit);
            ImGui::TableSetColumnIndex(2);
            std::snprintf(label, sizeof label, "Remove##pp%zd", static_cast<std::ptrdiff_t>(i));
            if (IconButtonWithTooltip(label, IconAtlasTexture, icon, ImVec2(0, 0), kIconRemove, ImVec4(1, 1, 1, 1)))
                removing = p;
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (removing) RemoveTracker(removing);
    if (ImGui::Button("Add tracker", ImVec2(-1.0f, 0.0f))) AddTracker();
    MultiplierField("Position multiplier", BeaconMultiplier);
}

void VXZovAdaruSystemObject::DrawRenderModeSection()
{
    if (!Device.current) return;
    CheckboxProperty("Show trackers", HelperSphere);
    if (Device.current->DeviceType() == kRttrpSourceType)
    {
        CheckboxProperty("Show LEDs", ShowLEDs);
        CheckboxProperty("Show LED connections", ShowLEDConnections);
    }
    const float lo = kMinScale;
    if (DragFloatProperty("Scale", RenderScale, 0.1f, &lo, nullptr, "%.3f"))
    {
        if (RenderScale.current < kMinScale) RenderScale.SetSilently(kMinScale);
        ScaleChanged = true;
    }
}
