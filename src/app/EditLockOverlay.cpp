#include "app/EditLockOverlay.h"

#include "cluster/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "ui/Buttons.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

namespace
{
constexpr float kOutlineWidth = 8.0f;
constexpr float kImageSide = 192.0f;
constexpr float kImageAlpha = 0.2f;
// The icon atlas cell of the padlock (the one the viewport shows on locked objects).
constexpr int kLockIcon = 3;
}  // namespace

bool LocalEditingDisabled()
{
    const auto* local = dynamic_cast<const VorexaDeviceNode*>(GetLocalMachine());
    return local && local->info.DisabledEdit;
}

void DrawEditLockOverlay(ImDrawList& draw, ImVec2 displaySize)
{
    const ImU32 colour = UiPalette.packed[0];
    // The stroke is centred on its rectangle: inset by half its width it lies wholly inside.
    const float half = kOutlineWidth * 0.5f;
    draw.AddRect(ImVec2(half, half), ImVec2(displaySize.x - half, displaySize.y - half), colour, 0.0f, 0, kOutlineWidth);
    if (!IconAtlasTexture) return;
    ImVec4 tint = UiPalette.floats[0];
    tint.w = kImageAlpha;
    const ImVec2 min((displaySize.x - kImageSide) * 0.5f, (displaySize.y - kImageSide) * 0.5f);
    const ImVec2 max(min.x + kImageSide, min.y + kImageSide);
    ImVec2 uv[4];
    AtlasIconCornerUvs(kLockIcon, 0.0f, uv);
    draw.AddImageQuad(IconAtlasTexture, min, ImVec2(max.x, min.y), max, ImVec2(min.x, max.y), uv[0], uv[1], uv[2], uv[3],
                      ImGui::ColorConvertFloat4ToU32(tint));
}
