// The Assets window: its controls row (the maintenance menu and the search field), the two
// tables of asset rows, the cluster buttons, "Show in Explorer" and the window's keys. The
// window keeps no state of its own: search text, selection and cursor are the assets
// controller's, the switches are project settings, and row requests wait in the asset tree
// menu's record until its draw at the start of the next frame.
#include "panels/AssetsWindow.h"

#include "assets/AssetHooks.h"
#include "assets/VAsset.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "assets/library/AssetReload.h"
#include "assets/library/AssetSelection.h"
#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FileWatcher.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/ProjectPath.h"
#include "platform_app/KeyCodes.h"
#include "ui/Buttons.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/TreeContextMenus.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "treemenus/AssetTreeMenu.h"
#include "treemenus/TreeMenuCommon.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kWindowAssets = 23;
constexpr int kIconMenu = 16;  // the cog, as on the canvas browser's new-item button
constexpr int kIconExplorer = 67;
constexpr int kPaletteWarning = 13;
// OpenPopup in ControlsRow and BeginPopup in DrawMenu meet through this name, so both must use the
// same string.
constexpr const char* kMenuPopup = "AssetsWindow_menu";

// The search field takes the keyboard at its next draw.
bool gFocusSearch = false;

float IconWidth() { return ImGui::GetTextLineHeight(); }

bool Setting(const char* name) { return AssetProjectSetting(name); }

// A project setting switched through its property, one undo step.
void SetSetting(const char* name, bool value)
{
    // With no setter hook installed nothing happens and no empty undo step is opened.
    if (const auto& set = GetAssetHooks().setProjectSettingBool) treemenu::InUndoStep([&] { set(name, value); });
}

// A checkbox over a project setting; true when it was switched.
bool SettingCheckbox(const char* label, const char* name, const char* tooltip)
{
    // The box works on a local copy read anew each frame, so a click reaches the project only
    // through SetSetting. Unlike a menu item, a checkbox leaves the popup open, and several
    // settings can be switched in one visit.
    bool value = Setting(name);
    const bool changed = ImGui::Checkbox(label, &value);
    if (changed) SetSetting(name, value);
    if (tooltip && ImGui::IsItemHovered()) DelayedTooltip(label, tooltip, false);
    return changed;
}

bool MenuItemWithTooltip(const char* label, const char* tooltip)
{
    const bool chosen = ImGui::MenuItem(label);
    if (tooltip && ImGui::IsItemHovered()) DelayedTooltip(label, tooltip, false);
    return chosen;
}

// Returns a vector of its own, empty when there are no asset lists. The loops that queue reloads
// therefore walk a snapshot, which stays valid if queuing changes the project's list.
std::vector<VAsset*> RepositoryAssets()
{
    AssetLists* lists = GetAssetLists();
    return lists ? lists->RepositoryAssets.Items() : std::vector<VAsset*>{};
}

void DrawMenu()
{
    const float s = UiScale;
    // The padding has to be pushed before BeginPopup, which reads it when the popup window begins.
    // Both pushes happen whether or not the popup is open, so the matching PopStyleVar(2) stands
    // outside the if.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * s, 8.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 8.0f * s));
    if (ImGui::BeginPopup(kMenuPopup))
    {
        AssetManager* manager = GetAssetManager();
        const bool primary = IsLocalPrimary();
        treemenu::Heading("Select:");
        if (MenuItemWithTooltip("Select unused", "Select all assets that are not used in the project")) SelectUnusedAssets();
        if (MenuItemWithTooltip("Select missing", "Select all missing assets")) SelectMissingAssets();
        ImGui::Separator();
        treemenu::Heading("Manage:");
        // The manager is tested after the item, so the entry is still drawn when there is no
        // manager; choosing it then does nothing.
        if (MenuItemWithTooltip("Remove missing", "Remove all missing assets") && manager)
            treemenu::InUndoStep([&] { manager->RemoveMissingAssets({}, {}); });
        if (primary)
            SettingCheckbox("Enable FileWatcher", "EnableFileWatcher",
                            "If checked, Vorexa will automatically import every new asset in Asset repository");
        // The setting is read again after the checkbox above. The item shows only on the primary
        // and only while automatic import is off.
        if (primary && !Setting("EnableFileWatcher") &&
            MenuItemWithTooltip("Refresh repository", "Imports contents of Asset repository"))
        {
            FileWatcher* watcher = GetFileWatcher();
            // A manual refresh still goes through the file watcher, so it needs a running one even
            // though the setting is off.
            if (watcher && watcher->IsRunning()) watcher->RequestManualRefresh();
        }
        // SettingCheckbox reports a switch in either direction. The second test lets only
        // switching on queue work; switching off leaves the assets as they are.
        if (SettingCheckbox("Get data automatically", "GetDataAutomatically",
                            "If checked, Vorexa will get asset data of all found assets") &&
            Setting("GetDataAutomatically"))
        {
            // Only assets still in the Created state are queued. One that has moved past that
            // state is not fetched again just because the setting was turned on.
            for (VAsset* asset : RepositoryAssets())
                if (asset && asset->state == AssetState_Created) QueueAssetReload(manager, asset, AssetState_MetadataQueued);
        }
        if (!Setting("GetDataAutomatically") && MenuItemWithTooltip("Get data", "Get asset data of all found assets"))
        {
            // The manual command goes by whether the file was found, not by state. An asset that
            // already has its data is queued again here, while the automatic switch above would
            // pass it over.
            for (VAsset* asset : RepositoryAssets())
                if (asset && asset->fileFound != 0)
                {
                    LogMessage("Assets", LogLevel_Info, "Manually triggering 'Get data'");
                    QueueAssetReload(manager, asset, AssetState_MetadataQueued);
                }
        }
        SettingCheckbox("Automatically load the latest version", "AutomaticallyLoadTheLatestVersion", nullptr);
        if (primary)
        {
            ImGui::Separator();
            treemenu::Heading("Transfer:");
            SettingCheckbox("All assets everywhere", "AlwaysTransferAllAsssets",
                            "If checked, all assets will get transferred to all machines");
        }
        if (ImGui::IsKeyPressed(KeyCode_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}

// Up and Down move the selection: alone, the anchor and the range end move together and the
// rest of the selection goes; with Shift only the range end moves. The rows take the range in
// the next frame.
void MoveCursor(int step)
{
    AssetManager* manager = GetAssetManager();
    if (!manager) return;
    TreeListState& cursor = manager->assetCursor;
    if (ImGui::GetIO().KeyShift)
    {
        // The anchor stays, so repeated presses grow or shrink the range. From anchor 4 and end 4,
        // Shift+Down twice gives anchor 4 and end 6; Shift+Up then gives end 5.
        cursor.rangeEndRow += step;
    }
    else
    {
        ClearAllSelections();
        // The step counts from the anchor, not from the range end. With anchor 4 and end 6, a
        // plain Down lands on row 5, not 7. No bounds are checked here: a step up from row 0 gives
        // -1, and DrawAssetsWindowBody calls ClampAfterRows once the rows are drawn.
        cursor.anchorRow += step;
        cursor.rangeEndRow = cursor.anchorRow;
    }
    cursor.rangeActive = true;
    cursor.changed = true;
}

// Called from two places: ControlsRow while the search field is active, and WindowKeys when no
// item is active or focused. The conditions exclude each other, so one press does not move the
// cursor twice. Holding a key repeats the move.
void ArrowKeys()
{
    if (ImGui::IsKeyPressed(KeyCode_Up)) MoveCursor(-1);
    if (ImGui::IsKeyPressed(KeyCode_Down)) MoveCursor(1);
}

void ControlsRow()
{
    AssetManager* manager = GetAssetManager();
    if (!ImGui::BeginTable("assetwindowControls", 2)) return;
    ImGui::TableSetupColumn("Buttons", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Search", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    const ImVec2 icon(ImGui::GetFrameHeight(), ImGui::GetFrameHeight());
    if (IconButton("new_library_icon", IconAtlasTexture, icon, ImVec2(0, 0), kIconMenu, ImVec4(1, 1, 1, 1)))
        ImGui::OpenPopup(kMenuPopup);
    // Runs every frame, not just on the click, because ImGui popups are drawn for as long as they
    // are open. It must share the ID stack with the OpenPopup call above, or BeginPopup would look
    // for a different popup.
    DrawMenu();
    ImGui::TableSetColumnIndex(1);
    if (manager)
    {
        // string::copy writes no terminator, so the buffer starts zeroed and its last byte is left
        // alone. At most 127 characters are shown: a stored text of 200 appears cut, and the
        // stored text itself changes only once the user edits the field.
        char buffer[128] = {};
        manager->assetSearchText.copy(buffer, sizeof(buffer) - 1);
        ImGui::PushID("assetbrowser");
        const bool changed = SearchField("assetbrowser", buffer, sizeof(buffer), IconAtlasTexture, &gFocusSearch);
        // IsItemActive asks about the item drawn last, so it has to be read right after the field
        // and before anything else is drawn.
        const bool active = ImGui::IsItemActive();
        ImGui::PopID();
        if (changed)
        {
            // The filter call is not handed the text, so the new text must be stored before it
            // runs.
            manager->assetSearchText = buffer;
            // The keyboard cursor goes back to the first row: the rows it stood on may be
            // hidden now, and the arrows go on from what is shown.
            const bool resetCursor = true;
            ApplyAssetSearchFilter(&resetCursor);
            // Both lists: a selected collection the search hides would otherwise still go
            // with the next Delete.
            manager->ClearSelection();
        }
        if (active) ArrowKeys();
    }
    ImGui::EndTable();
}

void ClusterButtons()
{
    // Must agree with twoRows in DrawAssetsWindowBody, which reserves the height for this row on a
    // primary or an editor with the cluster enabled. Machines in other roles get no cluster
    // buttons.
    if (!GetClusterLink().IsEnabled()) return;
    if (IsLocalPrimary())
    {
        if (!ImGui::BeginTable("assetRootControls", 2)) return;
        ImGui::TableSetupColumn("ast0");
        ImGui::TableSetupColumn("ast1");
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        AssetsClusterHooks& cluster = GetAssetsClusterHooks();
        if (ImGui::Button("Check Asset presence", ImVec2(-FLT_MIN, 0.0f)))
        {
            const std::vector<MachineEntry*>& machines = MachineEntryList();
            // The first entry is left out and does not count as a connection. The conditional
            // offset keeps the start from passing the end of an empty list. With one entry the
            // range is empty and the result is false; with three, entries 1 and 2 are looked at.
            const bool anyConnected = std::any_of(machines.begin() + (machines.empty() ? 0 : 1), machines.end(), [](MachineEntry* m) {
                return m && m->DataConnectionState() == kDataConnectionConnected;
            });
            // With no connected machine the click does nothing. Otherwise the presence hook, if
            // installed, runs before data is requested from all machines; the request goes out
            // even without the hook.
            if (anyConnected)
            {
                LogMessage("Vornet", LogLevel_Info, "Checking Asset presence across the cluster");
                if (cluster.checkPresence) cluster.checkPresence();
                GetClusterLink().RequestDataFromAll();
            }
        }
        if (ImGui::IsItemHovered())
            DelayedTooltip("Check Asset presence",
                           "Checks if Asset is present on all machines in the cluster\nwhere it's set to run on.", false);
        ImGui::TableSetColumnIndex(1);
        // The transfer is started by the argument of the log call, and the count it returns is
        // what gets printed. Removing the log line would remove the transfer too. Without the hook
        // the button is still drawn but has no effect.
        if (ImGui::Button("Initiate transfer of all assets", ImVec2(-FLT_MIN, 0.0f)) && cluster.transferAllAssets)
            LogMessage("Vornet", LogLevel_Info, "Starting %d transfers", cluster.transferAllAssets());
        if (ImGui::IsItemHovered())
            DelayedTooltip("Initiate transfer of all assets", "Initiates transfer of all assets across the cluster.", false);
        ImGui::EndTable();
    }
    else if (IsLocalRole(MachineRole_Editor))
    {
        // An editor does not start the transfers itself; it sends a command asking for them.
        // Without an entry for the local machine nothing is sent.
        if (ImGui::Button("Request transfer of all assets", ImVec2(-FLT_MIN, 0.0f)))
            if (MachineEntry* local = GetLocalMachine())
                GetClusterLink().SendCommand(VornetCommand_AstTransferRequest, "{\"AID\": 0}", local);
    }
}

void ShowInExplorer()
{
    AssetManager* manager = GetAssetManager();
    // The button comes first in the condition so that it is drawn even without a manager.
    if (!IconTextButton("Show in Explorer", ImVec2(-FLT_MIN, 0.0f), IconAtlasTexture, kIconExplorer) || !manager) return;
    // Exactly one selected asset opens that asset's folder, whether or not collections are
    // selected as well. None, or two and more, fall through to the repository folder.
    if (manager->selectedAssets.size() == 1 && manager->selectedAssets.front())
    {
        ShowAssetFileFolder(*manager->selectedAssets.front());
        return;
    }
    const std::filesystem::path& project = CurrentProjectPath();
    if (project.empty())
    {
        LogMessage("Assets", LogLevel_Warning, "No Asset repository yet. Save project first.");
        return;
    }
    // The repository folder lies beside the project file: a project at shows/tour/main.file gives
    // shows/tour/Assets.
    const std::filesystem::path assets = project.parent_path() / "Assets";
    std::error_code ec;
    // The overload with an error code does not throw. An unreadable or missing path gives false
    // and ends in the warning, like a folder that was never created.
    if (std::filesystem::is_directory(assets, ec))
        ShellOpenPathOrNotify(assets);
    else
        LogMessage("Assets", LogLevel_Warning, "No Asset repository yet. Transfer some assets first.");
}

void SelectEverything(AssetManager& manager)
{
    AssetLists* lists = GetAssetLists();
    if (!lists) return;
    // Adds to the selection instead of replacing it, skipping nulls and items already there. A
    // selection of B with a list of A, B, C becomes B, A, C. Generic parameters let one lambda
    // serve both assets and collections.
    auto addAll = [](auto& list, const auto& items) {
        for (auto* item : items)
            if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    };
    addAll(manager.selectedCollections, lists->RepositoryAssetCollections.Items());
    addAll(manager.selectedCollections, lists->DispersedAssetCollections.Items());
    addAll(manager.selectedAssets, lists->RepositoryAssets.Items());
    addAll(manager.selectedAssets, lists->DispersedAssets.Items());
}

// Something is selected and none of it mirrors the repository folder: what the menu organizes
// and deletes.
bool OrganizableSelection(const AssetManager& manager)
{
    // Without this test an empty selection would pass both loops and count as organizable.
    if (manager.selectedAssets.empty() && manager.selectedCollections.empty()) return false;
    // One repository object is enough to refuse the whole selection. Assets are recognized by
    // their Repo flag, collections by a repository path that is not empty.
    for (const VAsset* a : manager.selectedAssets)
        if (a && a->Repo) return false;
    for (const VXAssetCollection* c : manager.selectedCollections)
        if (c && !c->RepositoryPath.empty()) return false;
    return true;
}

// Has to run after the rows and the search field are drawn, since it relies on the row flag and
// the active item of this same frame. Menu actions are only requested here; the asset tree menu
// carries them out at the next draw, when no row is being walked.
void WindowKeys()
{
    AssetManager* manager = GetAssetManager();
    if (!manager) return;
    // The rows live in a child window, so hovering must include children or the keys would fail
    // over the lists. While a popup is open its clicks and keys belong to it, and the window takes
    // none.
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
        return;
    ComplexAssetWindowContextMenu& menu = GetAssetTreeMenu();
    // The flag was cleared before the rows were drawn, so if it is still unset no row claimed the
    // mouse in this frame.
    const bool offRow = !menu.rowFlag;
    if (ImGui::IsKeyPressed(KeyCode_Escape, false) || (offRow && (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1))))
        ClearAllSelections();
    // Delete acts as the menu's "Delete" does, which a selection holding a repository object
    // does not offer: the key removed the rest of such a selection.
    if (!ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(KeyCode_Delete, false) && OrganizableSelection(*manager))
    {
        // A collection with something in it makes the menu ask whether its content goes too.
        const bool contents = std::any_of(manager->selectedCollections.begin(), manager->selectedCollections.end(),
                                          [](const VXAssetCollection* c) { return c && (!c->Children.Empty() || !c->Collections.Empty()); });
        // Contents are included only when a selected collection holds an asset or another
        // collection. A selection of plain assets or empty collections requests the delete bit
        // alone.
        menu.RequestRun(AssetMenu_Delete | (contents ? AssetMenu_DeleteContents : 0u));
    }
    // Follows the clearing above, so a right click off the rows opens the menu on an empty
    // selection, while one on a row keeps what is selected.
    if (ImGui::IsMouseClicked(1)) menu.RequestOpen();
    // The shortcuts below are skipped while an item is active or focused; otherwise typing an f in
    // the search field would trigger the focus shortcut. Escape is handled above this line and
    // still works then.
    if (ImGui::IsAnyItemActive() || ImGui::IsAnyItemFocused()) return;
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl && ImGui::IsKeyPressed(KeyCode_A, false)) SelectEverything(*manager);
    if (io.KeyCtrl && ImGui::IsKeyPressed('g', false) && OrganizableSelection(*manager))
    {
        // The run request resets the modes, so they are set after it: the selection moves
        // into the new collection, or with one collection and no asset selected the new one
        // goes inside it.
        menu.RequestRun(AssetMenu_Organize);
        if (manager->selectedAssets.empty() && manager->selectedCollections.size() == 1)
            menu.nestMode = true;
        else
            menu.addMode = true;
    }
    // The search field has already been drawn in this frame, so the focus arrives in the next one.
    if (!io.KeyCtrl && ImGui::IsKeyPressed('f', false)) gFocusSearch = true;
    ArrowKeys();
}
}  // namespace

// The one shared set of cluster actions, handed out by reference so that it can be filled in
// elsewhere. Any hook may be unset, and ClusterButtons tests each before calling it.
AssetsClusterHooks& GetAssetsClusterHooks()
{
    static AssetsClusterHooks hooks;
    return hooks;
}

// Spends the width column by column, so a narrowing window loses Transfer first, then Run on,
// Version, Info and Remove. With a scale of 1 and a 16 pixel text line, the name gets 128 and the
// icons 64. A width of 700 leaves 572, then 508 after Remove, 380 after Info and 252 after
// Version: Run on fits, Transfer does not. In a cluster on a primary or editor, Transfer needs
// more than 832.
uint32_t ChooseAssetColumns(float width, bool clusterEnabled, int32_t localRole)
{
    // Both the room kept for the name and the width of each text column. It must match columnWidth
    // in DrawAssetsWindowBody, or the columns chosen here would not fit as calculated.
    const float a = 128.0f * UiScale;
    const float icons = 4.0f * IconWidth();
    const float b = width - a;
    uint32_t flags = 0;
    float d = b;
    if (b > icons)
    {
        flags |= AssetColumn_Remove;
        d = b - icons;
    }
    float e = d;
    // The comparisons are strict: a column is granted only when more than its own width is left,
    // so an exact fit of 128 is turned down.
    if (a < d)
    {
        flags |= AssetColumn_Info;
        e = d - a;
    }
    float y = e;
    if (a < e)
    {
        flags |= AssetColumn_Version;
        y = e - a;
    }
    if (clusterEnabled && a < y)
    {
        flags |= AssetColumn_RunOn;
        const bool sender = localRole == MachineRole_Primary || localRole == MachineRole_Editor;
        // Transfer asks for more than a full column to remain after Run on and itself are taken,
        // so y must exceed three column widths, 384 at a scale of 1. The first comparison follows
        // from the second.
        if (sender && y - a > a && y - 2.0f * a > a) flags |= AssetColumn_Transfer;
    }
    return flags;
}

void DrawAssetRepositoryTable(bool repository, uint32_t flags, int columnCount, float columnWidth)
{
    AssetLists* lists = GetAssetLists();
    if (!lists) return;
    // Local copies, because the rows hidden by the search are erased from them below; the
    // project's own lists must stay whole.
    std::vector<VAsset*> assets = (repository ? lists->RepositoryAssets : lists->DispersedAssets).Items();
    std::vector<VXAssetCollection*> collections =
        (repository ? lists->RepositoryAssetCollections : lists->DispersedAssetCollections).Items();
    // Taken before the search filter. A search without hits therefore shows a table with only its
    // headings, not the message that there are no assets.
    const bool empty = assets.empty() && collections.empty();
    if (empty) ImGui::TextDisabled("%s", repository ? "No assets found in Asset repository." : "No dispersed assets.");
    if (repository && CurrentProjectPath().empty() && !Setting("AssetsRemoteRepository"))
        ImGui::TextDisabled("%s", "You need to save the project to use Asset repository.");
    if (!empty)
    {
        assets.erase(std::remove_if(assets.begin(), assets.end(), [](VAsset* a) { return !a || !a->searchMatch; }), assets.end());
        collections.erase(std::remove_if(collections.begin(), collections.end(),
                                         [](VXAssetCollection* c) { return !c || !c->searchMatch; }),
                          collections.end());
        // The two tables have different names, so ImGui keeps their state apart. The column count
        // must equal the name column plus one for each bit in flags, since every set bit adds a
        // column below.
        if (ImGui::BeginTable(repository ? "assetRepositoryTable" : "assetTable", columnCount,
                              ImGuiTableFlags_SizingFixedFit))
        {
            ImGui::TableSetupColumn(" Name", ImGuiTableColumnFlags_WidthStretch);
            // Sets the left to right order between the name and the remove icon, which comes last.
            // The rows receive the same flags and must fill their cells in this order.
            const std::pair<uint32_t, const char*> columns[] = {
                {AssetColumn_Info, "Info"}, {AssetColumn_Version, "Version"},
                {AssetColumn_RunOn, "Run on"}, {AssetColumn_Transfer, "Transfer"}};
            for (const auto& [bit, name] : columns)
                if (flags & bit) ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, columnWidth);
            if (flags & AssetColumn_Remove) ImGui::TableSetupColumn("##icon.remove", ImGuiTableColumnFlags_WidthFixed, IconWidth());
            ImGui::TableHeadersRow();
            // Only objects without a parent are started here, collections before assets. Drawing a
            // child as well would list it at the top level beside its collection.
            for (VXAssetCollection* c : collections)
                if (!c->Parent.Value()) DrawOutlinerAssetCollectionRow(c, flags, repository);
            for (VAsset* a : assets)
                if (!a->Parent.Value()) DrawOutlinerAssetRow(a, flags, repository);
            ImGui::EndTable();
        }
    }
    if (!repository)
    {
        ImGui::PushStyleColor(ImGuiCol_Text, UiPalette.floats[kPaletteWarning]);
        ImGui::TextWrapped("%s", "Using dispersed assets is not recommended. Use Asset repository instead.");
        ImGui::PopStyleColor();
    }
    else if (FileWatcher* watcher = GetFileWatcher(); watcher && watcher->IsRunning())
    {
        ImGui::TextDisabled("%d tracked files/folders (including root Assets folder)", static_cast<int>(watcher->EntryCount()));
    }
}

void DrawAssetsWindowBody()
{
    AssetManager* manager = GetAssetManager();
    ComplexAssetWindowContextMenu& menu = GetAssetTreeMenu();
    // Requests the rows made in the last frame are carried out first.
    DrawAssetsTreeContextMenu();
    // Cleared after the menu's draw and before the rows, so that WindowKeys at the end sees only
    // what this frame's rows reported.
    menu.rowFlag = false;
    menu.actionTaken = false;
    ControlsRow();

    const bool clusterEnabled = GetClusterLink().IsEnabled();
    const MachineEntry* local = GetLocalMachine();
    // Without a local machine entry the window lays itself out as for a primary.
    const int32_t role = local ? local->NodeRole() : MachineRole_Primary;
    const uint32_t flags = ChooseAssetColumns(ImGui::GetContentRegionAvail().x, clusterEnabled, role);
    // Starts at one for the name column, which has no bit. All five bits give six columns.
    int columnCount = 1;
    for (uint32_t bit : {AssetColumn_Remove, AssetColumn_Info, AssetColumn_Version, AssetColumn_RunOn, AssetColumn_Transfer})
        if (flags & bit) ++columnCount;

    const ImGuiStyle& style = ImGui::GetStyle();
    const bool twoRows = clusterEnabled && (role == MachineRole_Primary || role == MachineRole_Editor);
    const float buttonRow = ImGui::GetFrameHeightWithSpacing();
    // Height kept free below the lists: one row for the Explorer button, or two when the cluster
    // buttons are shown. With a 27 pixel row and 4 pixel spacing that is 27 or 58. BeginChild
    // takes it as a negative height, meaning up to that distance from the bottom.
    const float bottom = twoRows ? 2.0f * buttonRow + style.ItemSpacing.y : buttonRow;
    if (ImGui::BeginChild("ItemsLists", ImVec2(-FLT_MIN, -bottom)) && manager)
    {
        // Both tables draw between BeginRows and ClampAfterRows, because they share the one cursor
        // that MoveCursor shifts.
        manager->assetCursor.BeginRows();
        const float columnWidth = 128.0f * UiScale;
        DrawAssetRepositoryTable(true, flags, columnCount, columnWidth);
        if (AssetLists* lists = GetAssetLists(); lists && (!lists->DispersedAssets.Empty() || !lists->DispersedAssetCollections.Empty()))
            if (ImGui::CollapsingHeader("Dispersed assets", ImGuiTreeNodeFlags_DefaultOpen))
                DrawAssetRepositoryTable(false, flags, columnCount, columnWidth);
        manager->assetCursor.ClampAfterRows();
    }
    // ImGui wants EndChild whatever BeginChild returned, so it stands outside the if, unlike
    // EndTable and EndPopup.
    ImGui::EndChild();
    ClusterButtons();
    ShowInExplorer();
    WindowKeys();
}

void DrawAssetsWindow()
{
    WindowRegistryEntry* entry = RegistryEntry(kWindowAssets);
    // While the window is closed its body does not run: no keys are read, and row requests are not
    // carried out from here.
    if (!entry || !entry->window || !entry->window->open) return;
    if (BeginRegistryWindow(kWindowAssets))
    {
        DrawAssetsWindowBody();
        // End is called only when BeginRegistryWindow returned true, whereas a plain ImGui::Begin
        // needs its End in either case. A change to that function's result must keep the pair
        // balanced.
        ImGui::End();
    }
}
