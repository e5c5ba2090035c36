// The lens fields every capture device shows in its "Frustum" section, and the nDisplay
// settings of throwers and projectors. Each lens change applies at once with the derived
// angles; the field commits one undo step when it is released.
#include "stage/VpCaptureDevice.h"

#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <imgui.h>

#include <algorithm>

namespace
{
void Tooltip(const char* title, const char* line) { DelayedTooltip(title, line, false); }

// A drag on a float lens property: live edits while it moves, one record when released, and the
// derived values after every change and once more after the commit.
template <class Rule>
bool LensField(const char* label, VXProperty<float>& property, float speed, const float* minimum,
               const float* maximum, Rule rule)
{
    const bool changed = DragFloatProperty(label, property, speed, minimum, maximum, "%.3f");
    const bool committed = ImGui::IsItemDeactivatedAfterEdit();
    if (changed || committed) rule();
    return changed;
}
}  // namespace

bool VpCaptureDevice::DrawThrowRatioField()
{
    return LensField("Throw ratio", ThrowRatio, 0.01f, nullptr, nullptr, [this] { ApplyLensRule(PropId_ThrowRatio); });
}

bool VpCaptureDevice::DrawFrustumSection()
{
    bool any = CheckboxProperty("Draw frustum", Frustum);
    Tooltip(nullptr, "Toggles the visibility of the object's frustum in the Viewport. Does not affect the content.");
    const float lo = 1.0f, hi = 179.0f;
    any |= LensField("HFOV [deg]", HFov, 1.0f, &lo, &hi, [this] { ApplyLensRule(PropId_HFov); });
    Tooltip("Horizontal field of view", "Horizontal field of view, measured in degrees.");
    any |= LensField("VFOV [deg]", VFov, 1.0f, &lo, &hi, [this] { ApplyLensRule(PropId_VFov); });
    Tooltip("Vertical field of view", "Vertical field of view, measured in degrees.");
    any |= DrawThrowRatioField();
    Tooltip(nullptr, "Ratio between the throw distance and the width of the projected image.");
    ImGui::Separator();
    // Okul cameras keep their shift inside the image; other devices may shift freely.
    const bool bounded = Type == ViewportActorType_Okul;
    const float shiftLo = -99.0f, shiftHi = 99.0f;
    any |= LensField("Vertical shift", VShift, 1.0f, bounded ? &shiftLo : nullptr, bounded ? &shiftHi : nullptr,
                     [this] { ApplyLensRule(PropId_VShift); });
    Tooltip(nullptr, "Vertical shift of the frustum of the object.");
    any |= LensField("Horizontal shift", HShift, 1.0f, bounded ? &shiftLo : nullptr, bounded ? &shiftHi : nullptr,
                     [this] { ApplyLensRule(PropId_HShift); });
    Tooltip(nullptr, "Horizontal shift of the frustum of the object.");
    return any;
}

void VpCaptureDevice::DrawNDisplayFields(VXProperty<bool>& enabled, VXSizedStringProperty<32>& shareName,
                                         VXProperty<int32_t>& gpuIndex)
{
    ImGui::Separator();
    CheckboxProperty("nDisplay", enabled);
    if (!enabled.current) return;
    InputSizedString32("Viewport name", shareName);
    int value = gpuIndex.current;
    const int minimum = 0, maximum = 512;
    if (InputIntStepper("GPU index", &value, &minimum, &maximum, "%d"))
    {
        value = std::clamp(value, minimum, maximum);
        if (value != gpuIndex.current) gpuIndex.Set(value, PropFlag_Edit);
    }
}
