// The rows of the Assets window's tables: one per asset and one per asset collection, each
// collection drawing its sub-collections and assets below it. A row selects on click (Ctrl
// toggles, Shift extends the range from the anchor), drags the selection from its type icon,
// renames in its name field and, for an asset, switches versions. Its remove button never
// deletes by itself: it asks the asset tree menu, which deletes in the next frame as its
// "Delete" entry would.
#include "panels/AssetsWindow.h"

#include "assets/VAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "assets/library/AssetReload.h"
#include "assets/library/AssetDragDrop.h"
#include "assets/library/AssetManager.h"
#include "assets/library/AssetSelection.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/DragDropState.h"
#include "core/util/GlFbo.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "stage/StageDragDrop.h"
#include "ui/Buttons.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/TreeContextMenus.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "treemenus/TreeMenuCommon.h"

#include <imgui_internal.h>

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Icons of the atlas.
constexpr int kIconVideo = 9;
constexpr int kIconImage = 10;
constexpr int kIconModel = 11;
constexpr int kIconCollection = 12;
constexpr int kIconDelete = 15;
constexpr int kIconPointCloud = 22;
constexpr int kIconImageSequence = 36;
constexpr int kIconUnreal = 39;
constexpr int kIconNotch = 40;
constexpr int kIconScript = 41;
constexpr int kIconAudio = 42;
constexpr int kIconTox = 95;
// Palette entries: OK text, note, missing or faulty, present everywhere, present elsewhere.
constexpr int kPaletteOk = 3;
constexpr int kPaletteNote = 13;
constexpr int kPaletteFault = 14;
constexpr int kPalettePresent = 28;
constexpr int kPaletteElsewhere = 30;
constexpr int kClusterPresent = 3;

int AssetIcon(const VAsset& asset)
{
    // Pictures show what they hold: a still, a sequence of stills or a video (a script or a point
    // cloud is a graphics asset too, shown as what its file is).
    const int kind = ShownAssetKind(asset);
    if (const auto* picture = dynamic_cast<const VXGraphicsAsset*>(&asset); picture && kind == AssetKind_Video)
        return picture->IsImageSequence() ? kIconImageSequence : picture->IsStillImage() ? kIconImage : kIconVideo;
    switch (kind)
    {
    case AssetKind_Image: return kIconImage;
    case AssetKind_Video: return asset.IsImageSequence() ? kIconImageSequence : kIconVideo;
    case AssetKind_Batch: return kIconModel;
    case AssetKind_Audio: return kIconAudio;
    case AssetKind_Script: return kIconScript;
    case AssetKind_Notch: return kIconNotch;
    case AssetKind_PointCloud: return kIconPointCloud;
    case AssetKind_Tox: return kIconTox;
    case AssetKind_Unreal: return kIconUnreal;
    default: return kIconVideo;
    }
}

const char* KindTitle(int kind)
{
    switch (kind)
    {
    case AssetKind_Image: return "Image";
    case AssetKind_Video: return "Videos";
    case AssetKind_Batch: return "3D model";
    case AssetKind_Audio: return "Audio";
    case AssetKind_Script: return "Script";
    case AssetKind_Notch: return "Notch block";
    case AssetKind_Unreal: return "Unreal";
    case AssetKind_PointCloud: return "Point cloud";
    case AssetKind_Tox: return "TouchDesigner component";
    default: return "Asset";
    }
}

ImVec2 IconSize()
{
    const float h = ImGui::GetTextLineHeight();
    return ImVec2(h, h);
}

bool ModifiersHeld()
{
    const ImGuiIO& io = ImGui::GetIO();
    return io.KeyShift || io.KeyCtrl;
}

// The frame that last drew the name field being typed in.
int gRenamingFrame = -1;

// A rename whose field was not drawn in the last frame is over: its asset or collection went
// away under it (a peer's delete, an undo) or its row is no longer shown, so the field can
// never end. Forgotten, it would keep every row's widgets live under Shift and Ctrl.
bool RenameUnderWay()
{
    ComplexAssetWindowContextMenu& menu = GetAssetTreeMenu();
    if (menu.renaming && gRenamingFrame < ImGui::GetFrameCount() - 1) menu.renaming = false;
    return menu.renaming;
}

// While Shift or Ctrl is held (and no asset name is being typed) the row's widgets are inert,
// drawn as usual, so that a click anywhere on the row only changes the selection.
class InertWidgets
{
public:
    InertWidgets() : mOn(ModifiersHeld() && !RenameUnderWay())
    {
        if (!mOn) return;
        ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
        ImGui::BeginDisabled();
    }
    ~InertWidgets()
    {
        if (!mOn) return;
        ImGui::EndDisabled();
        ImGui::PopStyleVar();
    }
    InertWidgets(const InertWidgets&) = delete;
    InertWidgets& operator=(const InertWidgets&) = delete;

private:
    bool mOn;
};

// The row whose type icon is held (a drag may start from it), and where the press was.
const void* gArmedRow = nullptr;
ImVec2 gPressPoint;

template <class T>
bool Contains(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (!Contains(list, item)) list.push_back(item);
}

template <class T>
void Drop(std::vector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Where the pointer rests on the row: the first cell's rectangle stretched to the window
// width, also while a popup or an active item blocks the window. A selected row does not
// count while a popup is open, so that the menu's clicks do not reach it.
bool RowHovered(ImVec2 rowMin, bool selected)
{
    if (selected && ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) return false;
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
        return false;
    const float left = ImGui::GetWindowPos().x;
    const ImVec2 rowMax(left + ImGui::GetWindowWidth(), rowMin.y + ImGui::GetFrameHeight());
    return ImGui::IsMouseHoveringRect(ImVec2(left, rowMin.y), rowMax, false);
}

void RowBackground(bool selected, bool hovered)
{
    if (!selected && !hovered) return;
    ImVec4 highlight = ImGui::GetStyleColorVec4(ImGuiCol_Header);
    highlight.w = selected ? 0.5f : 0.25f;
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(highlight));
}

// A row clears its arm when the release passes over it; one not drawn then (moved into a
// collapsed collection, removed) would otherwise stay armed and start a drag of its own at the
// next press anywhere, from the old press point.
void DropStaleArm()
{
    if (!ImGui::IsMouseDown(0) && !ImGui::IsMouseReleased(0)) gArmedRow = nullptr;
}

// While the type icon is held: the arrow from the press point, and past half an icon the drag
// of the asset selection.
void HeldIcon(const void* row, VDragDropItem* item)
{
    if (gArmedRow != row || !ImGui::IsMouseDown(0)) return;
    const ImVec2 p = ImGui::GetIO().MousePos;
    ImGui::GetForegroundDrawList()->AddLine(gPressPoint, p, ImGui::GetColorU32(ImGuiCol_ButtonActive), 2.0f);
    const float dx = p.x - gPressPoint.x, dy = p.y - gPressPoint.y;
    const float half = IconSize().x * 0.5f;
    if (!DragDropState().payload && dx * dx + dy * dy > half * half) StartSelectionDrag(item, SelectionDrag_Assets);
}

// The name field: read-only rows show the text; others edit it, committing a finished edit as
// one undo step. The field tells the tree menu while it has the keyboard.
void NameCell(VXSizedStringProperty<128>& name, const char* shown, bool readOnly, bool errorFrame)
{
    if (readOnly)
    {
        ImGui::TextUnformatted(shown);
        return;
    }
    if (errorFrame)
    {
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Border, PaletteColorU32(kPaletteFault));
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    // 126 characters may be typed; a name that already fills the text keeps its room.
    InputSizedTextInPlace("##nameChange", name, 127);
    if (errorFrame)
    {
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }
    ComplexAssetWindowContextMenu& menu = GetAssetTreeMenu();
    if (ImGui::IsItemActivated()) menu.renaming = true;
    if (ImGui::IsItemActivated() || (menu.renaming && ImGui::IsItemActive())) gRenamingFrame = ImGui::GetFrameCount();
    if (ImGui::IsItemDeactivated())
    {
        menu.renaming = false;
        treemenu::InUndoStep([&] { name.Commit(); });
    }
}

// A drag may also start from the name: pressed on a read-only name and moved, or pressed in
// an editable name and moved out of its field while held (a drag inside the field still
// selects text). Arms the row as a press on its type icon does; true when it did.
bool NameDragged(const void* row, bool readOnly)
{
    if (gArmedRow == row || !ImGui::IsMouseDragging(0)) return false;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImVec2 press = ImGui::GetIO().MouseClickedPos[0];
    if (press.x < min.x || press.y < min.y || press.x >= max.x || press.y >= max.y) return false;
    if (readOnly)
    {
        if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return false;
    }
    else
    {
        if (!ImGui::IsItemActive() || ImGui::IsMouseHoveringRect(min, max)) return false;
        // The field lets go of the pointer; the caller commits what it holds.
        ImGui::ClearActiveID();
    }
    gArmedRow = row;
    gPressPoint = press;
    return true;
}

// One line of text in a table cell: where the column is narrower than the text, it ends in an
// ellipsis at the column's edge instead of being cut through a letter.
void TextFittedToCell(const char* begin, const char* end)
{
    const float room = ImGui::GetContentRegionAvail().x;
    const ImVec2 size = ImGui::CalcTextSize(begin, end);
    if (size.x <= room)
    {
        ImGui::TextUnformatted(begin, end);
        return;
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(std::max(room, 1.0f), size.y));
    const float right = at.x + std::max(room, 1.0f);
    ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(right, at.y + size.y), right, right, begin, end, &size);
}

// The remove button of an editable row: the tree menu's delete, run in the next frame.
bool RemoveButton(uint32_t bits)
{
    ImGui::TableSetColumnIndex(ImGui::TableGetColumnCount() - 1);
    const bool pressed = IconButton("remove", IconAtlasTexture, IconSize(), ImVec2(0, 0), kIconDelete, ImVec4(1, 1, 1, 1));
    IconTooltip(kIconDelete);
    if (!pressed) return false;
    ComplexAssetWindowContextMenu& menu = GetAssetTreeMenu();
    menu.RequestRun(bits);
    return true;
}

// The column of a cell bit: " Name" first, then the bits in their fixed order.
int ColumnOf(uint32_t flags, uint32_t bit)
{
    int column = 1;
    for (uint32_t b : {AssetColumn_Info, AssetColumn_Version, AssetColumn_RunOn, AssetColumn_Transfer})
    {
        if (b == bit) return (flags & b) ? column : -1;
        if (flags & b) ++column;
    }
    return -1;
}

// The Range: while a Shift range is pending the row is in the selection exactly when its
// running index lies between anchor and range end.
template <class T>
void ApplyRange(TreeListState& cursor, std::vector<T*>& list, T* item)
{
    if (cursor.rangeActive)
    {
        const int32_t lo = std::min(cursor.anchorRow, cursor.rangeEndRow);
        const int32_t hi = std::max(cursor.anchorRow, cursor.rangeEndRow);
        if (cursor.rowCounter >= lo && cursor.rowCounter <= hi)
            AddOnce(list, item);
        else
            Drop(list, item);
    }
    ++cursor.rowCounter;
}

void VersionCell(VAsset& asset, int column)
{
    ImGui::TableSetColumnIndex(column);
    const VXAssetVersion* current = asset.CurrentVersion();
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Version names come from file names and project files: shown whole, a "##" in one no label
    // markup.
    if (!BeginNameCombo("###versioning", current ? current->Version.Value() : std::string())) return;
    const int chosen = asset.VIndex.Value();
    for (size_t i = 0; i < asset.Versions.Size(); ++i)
    {
        const VXAssetVersion* version = asset.Versions.Items()[i];
        if (!version) continue;
        const bool isCurrent = static_cast<int>(i) == chosen;
        if (NameSelectable(version->Version.Value(), static_cast<int>(i), isCurrent,
                           isCurrent ? ImGuiSelectableFlags_Disabled : 0))
            treemenu::InUndoStep([&] { asset.SelectVersion(static_cast<int>(i)); });
    }
    ImGui::EndCombo();
}

void TransferCell(VAsset& asset, int column)
{
    ImGui::TableSetColumnIndex(column);
    if (!IsLocalPrimary())
    {
        if (ImGui::Button("Request transfer", ImVec2(-FLT_MIN, 0.0f)))
        {
            MachineEntry* local = GetLocalMachine();
            if (local && local->DataConnectionState() == kDataConnectionConnected)
                GetClusterLink().SendCommand(VornetCommand_AstTransferRequest,
                                             "{\"AID\": " + std::to_string(asset.VXId()) + "}", local);
        }
        return;
    }
    // A file the repository still sees growing (a copy into the folder under way) is not sent
    // half written: the cell waits for the repository to find it whole.
    if (asset.state == AssetState_Repository)
    {
        TextPaletteColor(kPaletteNote, "%s", "Loading ...");
        return;
    }
    if (asset.fileFound == 0)
    {
        TextPaletteColor(kPaletteFault, "%s", "Missing");
        return;
    }
    AssetsClusterHooks& cluster = GetAssetsClusterHooks();
    // Copies under way: how far they are, together.
    if (float percent = 0.0f; cluster.transferProgress && cluster.transferProgress(asset, percent))
    {
        ImGui::ProgressBar(percent / 100.0f, ImVec2(-FLT_MIN, 0.0f));
        return;
    }
    // The outcome of the last transfer stays shown, in its state's colour, until it is seen.
    const int32_t state = cluster.transferState ? cluster.transferState(asset) : 0;
    if (state != 0 && state != 2)
    {
        ImGui::PushStyleColor(ImGuiCol_Button, PaletteColorU32(state));
        const bool seen = ImGui::Button("Done", ImVec2(-FLT_MIN, 0.0f));
        ImGui::PopStyleColor();
        if (seen && cluster.settleTransfer) cluster.settleTransfer(asset);
        return;
    }
    ImGui::BeginDisabled(cluster.transfersQueued && cluster.transfersQueued());
    if (ImGui::Button("Initiate transfer", ImVec2(-FLT_MIN, 0.0f)) && cluster.transferAsset)
        LogMessage("Vornet", LogLevel_Info, "Starting %d transfers", cluster.transferAsset(asset));
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        DelayedTooltip("Initiate transfer", "Initiates transfer of this asset across the cluster.", false);
}

constexpr const char* kSwitchPopup = "switch_image_asset_alternative";

// A picture that can be shown the other way: a sequence, or a still with a sequence beside it.
VXGraphicsAsset* SwitchablePicture(VAsset& asset)
{
    auto* picture = dynamic_cast<VXGraphicsAsset*>(&asset);
    if (!picture) return nullptr;
    return picture->IsImageSequence() || (picture->IsStillImage() && picture->canBeSequence) ? picture : nullptr;
}

// The popup of a picture's icon: switch between the still and its sequence, one undo step,
// then the metadata is read again.
void SwitchPopup(VAsset& asset)
{
    if (!ImGui::BeginPopup(kSwitchPopup)) return;
    if (VXGraphicsAsset* picture = SwitchablePicture(asset))
    {
        const bool sequence = picture->IsImageSequence();
        if (ImGui::MenuItem(sequence ? "Switch to image" : "Switch to image sequence"))
        {
            treemenu::InUndoStep([&] { picture->Mode.Set(sequence ? MuxMode_StillImage : MuxMode_ImageSequence); });
            QueueAssetReload(&asset, AssetState_MetadataQueued);
        }
    }
    ImGui::EndPopup();
}

ImTextureID TextureId(unsigned texture) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)); }

// The "Info" cell's picture of a video: one icon square, a drag handle like the type icon,
// shown larger while the pointer rests on it.
void ThumbnailCell(VAsset& asset, AssetManager& manager)
{
    const unsigned texture = asset.GetType() == AssetKind_Video ? asset.GetThumbnail() : 0u;
    if (!texture) return;
    const ImVec2 size = IconSize();
    const ImVec2 from = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddImage(TextureId(texture), from, ImVec2(from.x + size.x, from.y + size.y));
    ImGui::InvisibleButton("thumbnail_drag", size);
    if (ImGui::IsItemActivated())
    {
        manager.ClearSelection();
        manager.selectedAssets.push_back(&asset);
        gArmedRow = &asset;
        gPressPoint = ImGui::GetIO().MousePos;
    }
    if (ImGui::IsItemHovered() && !ImGui::IsItemActive())
    {
        // 512 wide, no wider than the picture, in the picture's own shape.
        const GlFbo* picture = GlFbo::FindByColourTexture(texture);
        const float aspect = asset.ThumbnailAspect();
        const float width = picture && picture->GetWidth() > 0 ? std::min(512.0f, static_cast<float>(picture->GetWidth())) : 512.0f;
        const float height = aspect > 0.0f ? width / aspect : width * 9.0f / 16.0f;
        ImGui::BeginTooltip();
        ImGui::Image(TextureId(texture), ImVec2(width, height));
        ImGui::EndTooltip();
    }
    ImGui::SameLine();
}

std::vector<std::string> PresenceLines(const VAsset& asset, int& colour)
{
    // The info text is the tooltip's own first line even when empty (a tooltip leaves an empty
    // line out): the presence lines after it are always drawn in the state's colour.
    std::vector<std::string> lines{asset.infoText};
    const bool local = asset.fileFound != 0;
    const bool everywhere = asset.ClusterPresence == kClusterPresent;
    lines.push_back(local ? "Local presence: OK" : "Local presence: Missing");
    if (IsLocalPrimary())
    {
        lines.push_back(everywhere ? "Cluster presence: OK" : "Cluster presence: Faulty");
        colour = local && everywhere ? kPaletteOk : kPaletteFault;
    }
    else
    {
        colour = local ? kPaletteOk : (everywhere ? kPaletteElsewhere : kPaletteFault);
    }
    return lines;
}
}  // namespace

void DrawOutlinerAssetRow(VAsset* asset, uint32_t flags, bool readOnly)
{
    AssetManager* manager = GetAssetManager();
    if (!asset || !manager) return;
    DropStaleArm();
    ComplexAssetWindowContextMenu& menu = GetAssetTreeMenu();
    TreeListState& cursor = manager->assetCursor;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushID(static_cast<int>(asset->VXId()));
    const bool selected = Contains(manager->selectedAssets, asset);
    auto select = [&] {
        AddOnce(manager->selectedAssets, asset);
        manager->MoveAssetCursor();
    };

    const bool hovered = RowHovered(ImGui::GetCursorScreenPos(), selected);
    bool released = false;
    bool selectOnRightClick = false;
    if (hovered)
    {
        menu.rowFlag = true;
        released = ImGui::IsMouseReleased(0);
        if (ImGui::IsMouseClicked(1))
        {
            if (!selected)
            {
                ClearAllSelections();
                selectOnRightClick = true;
            }
            menu.Clear();
            menu.RequestOpen();
        }
    }
    RowBackground(selected, hovered);
    bool iconReleased = false;
    {
        InertWidgets inert;
        if (ImGui::ArrowButton("expand", asset->outlinerExpanded ? ImGuiDir_Down : ImGuiDir_Right))
            asset->outlinerExpanded = !asset->outlinerExpanded;
        ImGui::SameLine();
        const bool everywhere = asset->fileFound != 0 && asset->ClusterPresence == kClusterPresent;
        const ImVec4 tint = ImGui::ColorConvertU32ToFloat4(PaletteColorU32(everywhere ? kPalettePresent : kPaletteFault));
        IconButton("content", IconAtlasTexture, IconSize(), ImVec2(0, 0), AssetIcon(*asset), tint);
        if (ImGui::IsItemActivated())
        {
            gArmedRow = asset;
            gPressPoint = ImGui::GetIO().MousePos;
            if (!selected && !ModifiersHeld())
            {
                manager->ClearSelection();
                AddOnce(manager->selectedAssets, asset);
            }
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        {
            int colour = kPaletteOk;
            const std::vector<std::string> lines = PresenceLines(*asset, colour);
            DelayedTooltipLinesPalette(KindTitle(ShownAssetKind(*asset)), lines, false, colour);
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && ImGui::IsMouseClicked(1) && SwitchablePicture(*asset))
        {
            // The picture's own popup instead of the tree menu.
            ImGui::OpenPopup(kSwitchPopup);
            menu.openRequest = false;
        }
        SwitchPopup(*asset);
        iconReleased = gArmedRow == asset && ImGui::IsMouseReleased(0);
        HeldIcon(asset, asset);
        ImGui::SameLine();
        // A file this machine should play but cannot find frames the name in the error colour.
        const MachineEntry* local = GetLocalMachine();
        const bool runsHere = local ? MatchesNamedWorkOn(*local, asset->autoWorkOn, asset->WorkOn.Items(), asset->AutoWorkMode.Value(), 0)
                                    : true;
        NameCell(asset->Name, asset->Name.Text(), readOnly, runsHere && asset->fileFound == 0);
        if (NameDragged(asset, readOnly))
        {
            // The field was let go of without its own deactivation: what was typed is kept.
            if (!readOnly)
            {
                menu.renaming = false;
                treemenu::InUndoStep([&] { asset->Name.Commit(); });
            }
            // As from the type icon: the row is taken into the selection the drag carries.
            if (!selected && !ModifiersHeld())
            {
                manager->ClearSelection();
                AddOnce(manager->selectedAssets, asset);
            }
        }

        if (const int column = ColumnOf(flags, AssetColumn_Info); column >= 0)
        {
            ImGui::TableSetColumnIndex(column);
            ThumbnailCell(*asset, *manager);
            // One line keeps the rows even; the whole text is the tooltip's.
            const std::string& info = asset->infoText;
            TextFittedToCell(info.c_str(), info.c_str() + std::min(info.find('\n'), info.size()));
            if (ImGui::IsItemHovered()) DelayedTooltip(asset->titleText.c_str(), info.c_str(), false);
        }
        if (const int column = ColumnOf(flags, AssetColumn_Version); column >= 0) VersionCell(*asset, column);
        if (const int column = ColumnOf(flags, AssetColumn_RunOn); column >= 0)
        {
            ImGui::TableSetColumnIndex(column);
            if (const auto& draw = GetAssetsClusterHooks().drawRunOnList) draw(*asset);
        }
        if (const int column = ColumnOf(flags, AssetColumn_Transfer); column >= 0) TransferCell(*asset, column);
        if (!readOnly && (flags & AssetColumn_Remove) && RemoveButton(AssetMenu_Delete))
        {
            menu.actionTaken = true;
            // The release of this click selects the row alone, so that the deletion takes it.
            if (!selected && !ModifiersHeld())
            {
                ClearAllSelections();
                select();
            }
        }
    }

    const ImGuiIO& io = ImGui::GetIO();
    if (!menu.actionTaken)
    {
        if (iconReleased && hovered)
        {
            if (!io.KeyCtrl)
            {
                ClearAllSelections();
                select();
            }
            ClearDragPayload();
        }
        else if (released)
        {
            if (io.KeyCtrl)
            {
                if (selected)
                    Drop(manager->selectedAssets, asset);
                else
                    select();
            }
            else if (DragDropState().payload)
            {
                // Assets take no drops.
                ClearDragPayload();
            }
            else
            {
                if (!io.KeyShift) ClearAllSelections();
                select();
            }
        }
        else if (selectOnRightClick)
        {
            select();
        }
    }
    if (ImGui::IsMouseReleased(0) && gArmedRow == asset) gArmedRow = nullptr;
    ImGui::PopID();
    ApplyRange(cursor, manager->selectedAssets, asset);
}

namespace
{
// One collection's row and, while it is open, the rows of what it holds; `depth` counts the
// collections around it.
void DrawCollectionRowBelow(VXAssetCollection* collection, uint32_t flags, bool readOnly, int depth)
{
    AssetManager* manager = GetAssetManager();
    if (!collection || !manager) return;
    TreeListState& cursor = manager->assetCursor;
    // A collection gets one row a pass, at most 64 collections deep: collections whose lists hold
    // each other (a ring a peer's records can leave) would otherwise be drawn round the ring until
    // the stack ran out, and a file's long chain of nested collections as deep as the chain.
    if (depth > 64 || !cursor.FirstRowOfFolder(collection, ImGui::GetFrameCount())) return;
    DropStaleArm();
    ComplexAssetWindowContextMenu& menu = GetAssetTreeMenu();
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushID(collection);
    const bool selected = Contains(manager->selectedCollections, collection);
    auto select = [&] {
        const bool yes = true;
        manager->SelectCollection(collection, &yes, &yes);
    };

    const bool hovered = RowHovered(ImGui::GetCursorScreenPos(), selected);
    bool released = false;
    if (hovered)
    {
        menu.rowFlag = true;
        released = ImGui::IsMouseReleased(0);
        if (!readOnly && DragDropState().payload)
        {
            // Several items led by an asset or an asset collection may move in.
            const std::vector<VDragDropItem*> items = treemenu::PayloadItems();
            VDragDropItem* first = items.empty() ? nullptr : items.front();
            if (items.size() > 1 && (dynamic_cast<VAsset*>(first) || dynamic_cast<VXAssetCollection*>(first)))
            {
                const ImVec2 min(ImGui::GetWindowPos().x, ImGui::GetCursorScreenPos().y);
                const ImVec2 max(min.x + ImGui::GetWindowWidth(), min.y + ImGui::GetFrameHeight());
                ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_ButtonActive));
            }
        }
        if (ImGui::IsMouseDoubleClicked(0)) select();
        if (ImGui::IsMouseClicked(1))
        {
            if (!selected)
            {
                ClearAllSelections();
                select();
            }
            menu.Clear();
            menu.RequestOpen();
        }
    }
    RowBackground(selected, hovered);
    bool iconReleased = false;
    const bool hasContents = !collection->Children.Empty() || !collection->Collections.Empty();
    {
        InertWidgets inert;
        if (ImGui::ArrowButton("expand", collection->Open ? ImGuiDir_Down : ImGuiDir_Right))
            collection->Open = !collection->Open;
        ImGui::SameLine();
        const ImVec4 tint = collection->Missing ? ImGui::ColorConvertU32ToFloat4(PaletteColorU32(kPaletteFault)) : ImVec4(1, 1, 1, 1);
        IconButton("content", IconAtlasTexture, IconSize(), ImVec2(0, 0), kIconCollection, tint);
        if (ImGui::IsItemActivated())
        {
            gArmedRow = collection;
            gPressPoint = ImGui::GetIO().MousePos;
            if (!selected && !ModifiersHeld())
            {
                manager->ClearSelection();
                AddOnce(manager->selectedCollections, collection);
            }
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        {
            const size_t n = collection->Children.Size() + collection->Collections.Size();
            DelayedTooltipf("Asset collection", false, "%d object%s in this collection", static_cast<int>(n), n == 1 ? "" : "s");
        }
        iconReleased = gArmedRow == collection && ImGui::IsMouseReleased(0);
        HeldIcon(collection, collection);
        ImGui::SameLine();
        const std::string& shown = collection->DisplayName.empty() ? std::string(collection->Name.Text()) : collection->DisplayName;
        NameCell(collection->Name, shown.c_str(), readOnly, false);
        // A finished rename here shows in the read-only rows too.
        if (!readOnly && ImGui::IsItemDeactivated()) collection->UpdateStem();
        if (const int column = ColumnOf(flags, AssetColumn_Info); column >= 0)
        {
            ImGui::TableSetColumnIndex(column);
            ImGui::TextUnformatted(collection->CountText.c_str());
            if (ImGui::IsItemHovered()) DelayedTooltip(collection->CountText.c_str(), collection->Label.c_str(), false);
        }
        if (!readOnly && (flags & AssetColumn_Remove) &&
            RemoveButton(AssetMenu_Delete | (hasContents ? AssetMenu_DeleteContents : 0u)))
        {
            menu.actionTaken = true;
            if (!selected && !ModifiersHeld())
            {
                ClearAllSelections();
                select();
            }
        }
    }

    const ImGuiIO& io = ImGui::GetIO();
    if (!menu.actionTaken && (released || iconReleased) && hovered)
    {
        if (DragDropState().payload && !iconReleased)
        {
            // Assets and collections dropped here move in, as one undo step; the main window
            // lets go of the payload one frame after the release.
            if (!readOnly)
                treemenu::InUndoStep([&] {
                    collection->Collections.BeginChange();
                    MoveIntoAssetCollection(DragDropState().payload, *collection);
                    collection->Collections.EndChange();
                });
        }
        else if (io.KeyCtrl)
        {
            if (selected)
                Drop(manager->selectedCollections, collection);
            else
                AddOnce(manager->selectedCollections, collection);
        }
        else
        {
            if (!io.KeyShift) ClearAllSelections();
            select();
        }
        if (iconReleased) ClearDragPayload();
    }
    if (ImGui::IsMouseReleased(0) && gArmedRow == collection) gArmedRow = nullptr;
    ImGui::PopID();
    ApplyRange(cursor, manager->selectedCollections, collection);

    if (collection->Open)
    {
        ImGui::Indent();
        for (VXAssetCollection* sub : std::vector<VXAssetCollection*>(collection->Collections.Items()))
            if (sub && sub->searchMatch) DrawCollectionRowBelow(sub, flags, readOnly, depth + 1);
        for (VAsset* asset : std::vector<VAsset*>(collection->Children.Items()))
            if (asset && asset->searchMatch) DrawOutlinerAssetRow(asset, flags, readOnly);
        ImGui::Unindent();
    }
}
}  // namespace

void DrawOutlinerAssetCollectionRow(VXAssetCollection* collection, uint32_t flags, bool readOnly)
{
    DrawCollectionRowBelow(collection, flags, readOnly, 0);
}
