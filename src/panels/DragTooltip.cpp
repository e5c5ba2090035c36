// The drag tooltip: one line per dragged item with its kind's icon, or a line for a dragged
// kind, DMX address or index source.
#include "panels/DragTooltip.h"

#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/util/DragDropState.h"
#include "stage/ViewportActor.h"
#include "ui/Buttons.h"
#include "ui/VWindowBase.h"

#include <imgui.h>

#include <cstdio>

namespace
{
constexpr int32_t kKindSeveral = 5;
constexpr int32_t kKindTimelineGroup = 14;
constexpr std::size_t kGroupTextLimit = 96;

int DragTooltipAssetIcon(const VAsset* asset)
{
    // Pictures are all of the video kind; a single image among them shows the image icon.
    if (const auto* picture = dynamic_cast<const VXGraphicsAsset*>(asset); picture && picture->IsStillImage()) return 10;
    // The kind the asset rows show: a script's file is held as a picture, yet is no video.
    switch (asset ? ShownAssetKind(*asset) : AssetKind_Unknown)
    {
    case AssetKind_Video: return 9;
    case AssetKind_Image: return 10;
    case AssetKind_Batch: return 11;
    case AssetKind_Audio: return 42;
    case AssetKind_Notch: return 40;
    case AssetKind_Unreal: return 39;
    case AssetKind_Tox: return 95;
    default: return 4;
    }
}

// Cut to at most `limit` bytes without splitting a UTF-8 character.
std::string Limited(std::string text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
    text.resize(cut);
    return text;
}
}  // namespace

bool GetDragItemIcon(VDragDropItem* item, int& outIcon, std::string& outLabel)
{
    if (!item) return false;
    switch (item->DragKind)
    {
    case 1:
    {
        outIcon = DragTooltipAssetIcon(dynamic_cast<VAsset*>(item));
        break;
    }
    case 2: outIcon = 24; break;
    case 3:
    {
        const auto* actor = dynamic_cast<ViewportActor*>(item);
        outIcon = ViewportActorTypeIcon(actor ? actor->Type : ViewportActorType_None);
        break;
    }
    case 4: outIcon = 46; break;
    case 6:
    case 7: outIcon = 12; break;
    case 8: outIcon = 58; break;
    case 9: outIcon = 73; break;
    case 10: outIcon = 43; break;
    case 11: outIcon = 18; break;
    case 12:
    case 15: outIcon = 16; break;
    case 13: outIcon = 20; break;
    case kKindTimelineGroup: outIcon = 73; break;
    default: return false;
    }
    outLabel = item->GetDragLabel();
    return true;
}

void DrawDragItemLine(int icon, const std::string& label)
{
    const float side = ImGui::GetTextLineHeight();
    if (IconAtlasTexture)
    {
        ImVec2 uv0, uv1;
        IconUvPair(icon, uv0, uv1);
        ImGui::Image(IconAtlasTexture, ImVec2(side, side), uv0, uv1);
    }
    else
        ImGui::Dummy(ImVec2(side, side));
    ImGui::SameLine();
    ImGui::TextDisabled("%s", label.c_str());
}

std::vector<DragTooltipLine> DragTooltipLines()
{
    std::vector<DragTooltipLine> lines;
    const DragDropRecord& drag = DragDropState();
    // The index manager's slot drags use the third target index.
    const int32_t indexSource = drag.targets[2];
    if (VDragDropItem* payload = drag.payload)
    {
        DragTooltipLine line;
        if (payload->DragKind == kKindSeveral)
        {
            for (VDragDropItem* item : static_cast<VDragDropItemCollection*>(payload)->items)
                if (GetDragItemIcon(item, line.icon, line.label)) lines.push_back(line);
        }
        else if (payload->DragKind == kKindTimelineGroup)
            lines.push_back({73, Limited(payload->GetDragLabel() + " (timeline group)", kGroupTextLimit)});
        else if (GetDragItemIcon(payload, line.icon, line.label))
            lines.push_back(line);
        return lines;
    }
    char text[48];
    if (drag.newObjectType >= 0)
        lines.push_back({ViewportActorTypeIcon(drag.newObjectType), ViewportActorTypeLabel(drag.newObjectType)});
    else if (drag.dmxUniverse >= 0)
    {
        std::snprintf(text, sizeof text, "DMX [u=%d, c=%d]", drag.dmxUniverse, drag.dmxChannel);
        lines.push_back({49, text});
    }
    else if (indexSource >= 0)
    {
        std::snprintf(text, sizeof text, "Index [i=%d]", indexSource);
        lines.push_back({12, text});
    }
    return lines;
}

void DrawDragTooltip()
{
    const DragDropRecord& drag = DragDropState();
    if (!drag.payload && drag.newObjectType < 0 && drag.dmxUniverse < 0 && drag.targets[2] < 0) return;
    ImGui::BeginTooltip();
    for (const DragTooltipLine& line : DragTooltipLines()) DrawDragItemLine(line.icon, line.label);
    ImGui::EndTooltip();
}
