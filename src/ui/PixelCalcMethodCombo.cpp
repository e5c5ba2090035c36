// The white-method dropdown: the methods by name, each explained by its description.
#include "ui/PixelCalcMethodCombo.h"

#include "core/object/vocabulary/DeviceLabelTables.h"
#include "ui/Tooltips.h"

#include <imgui.h>

bool PixelCalcMethodCombo(const char* label, int32_t& method)
{
    const char* preview = "";
    for (const DMXPixelCalcMethodInfo& info : DMXPixelCalcMethodTable)
        if (info.value == method) preview = info.name;
    if (!ImGui::BeginCombo(label, preview)) return false;
    bool chosen = false;
    for (const DMXPixelCalcMethodInfo& info : DMXPixelCalcMethodTable)
    {
        if (ImGui::Selectable(info.name, info.value == method))
        {
            method = info.value;
            chosen = true;
        }
        DelayedTooltip(info.name, info.description, false);
    }
    ImGui::EndCombo();
    return chosen;
}
