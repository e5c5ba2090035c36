#include "assets/library/AssetDetails.h"
#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/VXItemCollection.h"
#include "core/util/DragDropState.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>

#include <cctype>
#include <string>

namespace
{
constexpr int kPaletteError = 14;
constexpr int kPaletteSuccess = 12;
constexpr int kPaletteDimmed = 6;
constexpr int kPaletteNote = 13;
constexpr int kFolderIcon = 12;  // the collections' folder of the assets list
constexpr int kClusterPresenceComplete = 3;

// A picture that can be pressed: an item of its own (a plain image cannot be), drawn with the
// texture over its whole rectangle.
struct PressedPicture
{
    bool pressed = false;  // the press began this frame
    bool held = false;
};
PressedPicture Picture(const char* id, ImTextureID texture, ImVec2 size, ImVec2 uv0, ImVec2 uv1)
{
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(id, size);
    ImGui::GetWindowDrawList()->AddImage(texture, at, ImVec2(at.x + size.x, at.y + size.y), uv0, uv1);
    return {ImGui::IsItemActivated(), ImGui::IsItemActive()};
}

PressedPicture AtlasIcon(const char* id, int icon, float size)
{
    ImVec2 uv0 = IconUv(icon);
    ImVec2 cell = IconUvSize(false);
    return Picture(id, IconAtlasTexture, ImVec2(size, size), uv0, ImVec2(uv0.x + cell.x, uv0.y + cell.y));
}

// While the thumbnail is held, an arrow from the press point to the pointer.
void DrawHeldArrow()
{
    ImGuiIO& io = ImGui::GetIO();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    ImVec2 from = io.MouseClickedPos[0];
    ImVec2 to = io.MousePos;
    ImU32 colour = PaletteColorU32(1);
    draw->AddLine(from, to, colour, 2.0f);
    draw->AddCircleFilled(to, 4.0f, colour);
}

std::string KindLabel(int kind)
{
    std::string label = AssetKindName(kind);
    if (label.empty() || label == "unknown") return "Type:";
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label + ":";
}

bool FilePresent(const VAsset& asset)
{
    std::error_code ec;
    return !asset.currentPath.empty() && std::filesystem::exists(asset.currentPath, ec);
}

bool RunsHere(const VAsset& asset)
{
    const MachineEntry* local = GetLocalMachine();
    if (!local) return true;
    // The asset keeps its "WorkOn" list as machine names.
    return MatchesNamedWorkOn(*local, asset.autoWorkOn, asset.WorkOn.Items(), asset.AutoWorkMode.current, 0);
}

void PresenceLines(const VAsset& asset, bool present)
{
    if (!GetClusterLink().IsEnabled())
    {
        if (present) TextPaletteColor(kPaletteSuccess, "%s", "Presence: OK");
        else TextPaletteColor(kPaletteError, "%s", "Presence: Missing");
        return;
    }
    bool complete = asset.ClusterPresence == kClusterPresenceComplete;
    if (present) TextPaletteColor(kPaletteSuccess, "%s", "Local presence: OK");
    else TextPaletteColor(complete ? kPaletteDimmed : kPaletteError, "%s", "Local presence: Missing");
    if (!IsLocalPrimary())
    {
        TextPaletteColor(kPaletteDimmed, "%s", "Cluster presence: NA");
        return;
    }
    if (complete)
    {
        TextPaletteColor(kPaletteSuccess, "%s", "Cluster presence: OK");
        return;
    }
    TextPaletteColor(kPaletteError, "%s", "Cluster presence:");
    // A machine the asset does not run on needs no copy of its file.
    for (const MissingMachineEntry& m : asset.missingMachines)
        if (asset.RunsOnMissingMachine(m))
            TextPaletteColor(kPaletteError, "Missing on \"%s (%s)\"", m.displayName.c_str(), m.machineName.c_str());
}

void OneAsset(VAsset& asset)
{
    const float thumbnailWidth = 256.0f * UiScale;
    if (!ImGui::BeginTable("assetDetails", 2)) return;
    ImGui::TableSetupColumn("thumbnail", ImGuiTableColumnFlags_WidthFixed, thumbnailWidth);
    ImGui::TableSetupColumn("details", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    PressedPicture picture;
    unsigned thumbnail = asset.GetType() == AssetKind_Video ? asset.GetThumbnail() : 0;
    if (thumbnail != 0)
    {
        // As tall as the picture's own proportions make it at the column's width.
        const float aspect = asset.ThumbnailAspect();
        const float height = aspect > 0.0f ? thumbnailWidth / aspect : thumbnailWidth * 9.0f / 16.0f;
        picture = Picture("##thumbnail", reinterpret_cast<ImTextureID>(static_cast<intptr_t>(thumbnail)),
                          ImVec2(thumbnailWidth, height), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
    }
    else
    {
        int icon = AssetKindIcon(ShownAssetKind(asset), asset.IsImageSequence());
        if (icon >= 0) picture = AtlasIcon("##thumbnail", icon, thumbnailWidth * 0.5f);
    }
    // The asset is dragged from its picture like a row of the assets list: onto a node window,
    // a timeline or a stage object.
    if (picture.pressed) SetDragPayload(new VDragDropItemCollection({&asset}));
    if (picture.held) DrawHeldArrow();
    if (const auto& field = GetAssetDetailsLinks().drawDmxIndexField) field(asset);

    ImGui::TableSetColumnIndex(1);
    bool present = FilePresent(asset);
    if (!present && RunsHere(asset)) TextPaletteColor(kPaletteError, "Name: %s", asset.Name.Text());
    else ImGui::Text("Name: %s", asset.Name.Text());
    if (!present) DelayedTooltip("Asset", "Could not locate file on path", false);
    asset.DrawFrameRateEditor();
    if (ImFont* small = UiFont(UiFont_Tooltip)) ImGui::PushFont(small);
    else ImGui::PushFont(ImGui::GetFont());
    for (const std::string* info : {&asset.titleText, &asset.infoText})
        if (!info->empty()) ImGui::TextUnformatted(info->c_str());
    PresenceLines(asset, present);
    if (!asset.fileText.empty())
    {
        std::string label = KindLabel(asset.GetType());
        ImGui::Text("%s %s", label.c_str(), asset.fileText.c_str());
        DelayedTooltip(asset.Name.Text(), asset.fileText.c_str(), false);
    }
    if (!asset.warningText.empty()) TextPaletteColor(kPaletteNote, "%s", asset.warningText.c_str());
    ImGui::PopFont();
    ImGui::EndTable();
}

void OneCollection(VXAssetCollection& collection)
{
    if (!ImGui::BeginTable("assetDetails", 2)) return;
    ImGui::TableSetupColumn("thumbnail", ImGuiTableColumnFlags_WidthFixed, 96.0f);
    ImGui::TableSetupColumn("details", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // A folder sets no drag payload; the arrow still follows the pointer while it is held.
    if (AtlasIcon("##thumbnail", kFolderIcon, 96.0f).held) DrawHeldArrow();
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(collection.NameText());
    ImGui::TextUnformatted(collection.CountText.c_str());
    ImGui::EndTable();
}
}

AssetDetailsLinks& GetAssetDetailsLinks()
{
    static AssetDetailsLinks links;
    return links;
}

int AssetKindIcon(int kind, bool imageSequenceSource)
{
    switch (kind)
    {
    // The assets list's type icons.
    case AssetKind_Video: return imageSequenceSource ? 36 : 9;
    case AssetKind_Batch: return 11;
    case AssetKind_Audio: return 42;
    case AssetKind_Script: return 41;
    case AssetKind_Notch: return 40;
    case AssetKind_Unreal: return 39;
    case AssetKind_PointCloud: return 22;
    case 256: return 12;  // a collection
    case AssetKind_Tox: return 95;
    default: return -1;
    }
}

void DrawAssetDetails(const std::vector<VAsset*>& assets, const std::vector<VXAssetCollection*>& collections)
{
    const size_t total = assets.size() + collections.size();
    if (total >= 2)
    {
        if (!assets.empty()) ImGui::Text("%d assets selected", static_cast<int>(assets.size()));
        if (!collections.empty()) ImGui::Text("%d collections selected", static_cast<int>(collections.size()));
        return;
    }
    if (assets.size() == 1 && assets[0]) OneAsset(*assets[0]);
    else if (collections.size() == 1 && collections[0]) OneCollection(*collections[0]);
}
