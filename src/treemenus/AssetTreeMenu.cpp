// The asset tree's right-click menu. It follows the tree-menu protocol: a tree window asks for
// the menu or for actions through the record, and each draw runs at most one action on the
// assets controller's selection, every change inside one undo step.
#include "treemenus/AssetTreeMenu.h"

#include "assets/VAsset.h"
#include "assets/library/AssetCreation.h"
#include "assets/library/AssetDragDrop.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "assets/library/AssetReload.h"
#include "core/object/VXItemCollection.h"
#include "core/util/DragDropState.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageDragDrop.h"
#include "ui/DrawingHelpers.h"
#include "ui/TreeContextMenus.h"
#include "ui/UiStyle.h"
#include "treemenus/TreeMenuCommon.h"

#include <imgui.h>

#include <algorithm>

using namespace treemenu;

namespace
{
constexpr const char* kMenuPopup = "assets_child_context_menu";
constexpr const char* kCollectionPopup = "context_for_add_library_menu(assets)";
constexpr const char* kUsageModal = "This asset is used in";
constexpr int kKeyEscape = 27;
constexpr int kKeyEnter = 13;

constexpr uint32_t kPriority[] = {
    AssetMenu_Organize, AssetMenu_SelectChildren, AssetMenu_GetData, AssetMenu_ShowUsage,
    AssetMenu_RemoveMissing, AssetMenu_ShowInExplorer, AssetMenu_Delete,
};

struct AssetSelection
{
    std::vector<VXAssetCollection*> collections;
    std::vector<VAsset*> assets;
};

AssetSelection Selection()
{
    AssetSelection s;
    if (AssetManager* manager = GetAssetManager())
    {
        s.collections = manager->selectedCollections;
        s.assets = manager->selectedAssets;
    }
    s.collections.erase(std::remove(s.collections.begin(), s.collections.end(), nullptr), s.collections.end());
    s.assets.erase(std::remove(s.assets.begin(), s.assets.end(), nullptr), s.assets.end());
    return s;
}

bool HasContents(const VXAssetCollection* c) { return c && (!c->Children.Empty() || !c->Collections.Empty()); }
bool InRepository(const VXAssetCollection* c) { return c && !c->RepositoryPath.empty(); }
bool Present(const VAsset* a) { return a && a->fileFound != 0; }

uint32_t ComputeOffer(ComplexAssetWindowContextMenu& menu)
{
    const AssetSelection s = Selection();
    const auto& A = s.assets;
    const auto& C = s.collections;
    if (A.empty() && C.empty()) return 0;
    // Repository objects mirror the files of the repository folder: no organizing, no deletion.
    const bool repository = std::any_of(A.begin(), A.end(), [](const VAsset* a) { return a->Repo; }) ||
                            std::any_of(C.begin(), C.end(), InRepository);
    uint32_t offer = 0;
    if (!A.empty())
    {
        if (A.size() == 1)
        {
            offer |= AssetMenu_ShowUsage;
            if (!Present(A.front())) offer |= AssetMenu_RemoveMissing;
        }
        if (std::any_of(A.begin(), A.end(), Present)) offer |= AssetMenu_ShowInExplorer | AssetMenu_GetData;
        if (!repository)
        {
            offer |= AssetMenu_Organize;
            menu.addMode = true;
        }
    }
    else
    {
        if (std::any_of(C.begin(), C.end(), HasContents)) offer |= AssetMenu_SelectChildren;
        if (C.size() == 1 && C.front()->Missing) offer |= AssetMenu_RemoveMissing;
        if (!std::any_of(C.begin(), C.end(), InRepository))
        {
            offer |= AssetMenu_Organize;
            if (C.size() == 1)
                menu.nestMode = true;
            else
                menu.addMode = true;
        }
    }
    if (!repository)
    {
        offer |= AssetMenu_Delete;
        if (A.empty() && std::any_of(C.begin(), C.end(), HasContents)) offer |= AssetMenu_DeleteContents;
    }
    return offer;
}

// ---- actions ---------------------------------------------------------------------------------

void CreateCollectionFromPopup(ComplexAssetWindowContextMenu& menu)
{
    AssetLists* lists = GetAssetLists();
    if (!lists) return;
    VXAssetCollection* made = nullptr;
    InUndoStep([&] {
        made = NewAssetCollection(menu.name.empty() ? "(empty)" : menu.name);
        if (!made) return;
        // The creation is recorded before the moves into and under it: a redo replays the step
        // in order, and a move into a collection not made again yet would leave it empty.
        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*made);
        const AssetSelection s = Selection();
        if (menu.addMode)
        {
            // The selection moves in as a drag of it would.
            StartSelectionDrag(nullptr, SelectionDrag_Assets);
            if (VDragDropItem* payload = DragDropState().payload) MoveIntoAssetCollection(payload, *made);
            ClearDragPayload();
        }
        else if (menu.nestMode && !s.collections.empty())
        {
            MoveIntoAssetCollection(made, *s.collections.front());
        }
        lists->DispersedAssetCollections.PushBack(made);
    });
    if (made) made->UpdateLabel();
    menu.Clear();
    GetObjectsWindow().ApplySearchFilter(ObjectsView_Objects);
    ApplyAssetSearchFilter(nullptr);
}

void SelectWithContents(AssetManager& manager, const std::vector<VXAssetCollection*>& collections)
{
    const bool yes = true;
    for (VXAssetCollection* c : collections) manager.SelectCollection(c, &yes, &yes);
}

void RunAction(ComplexAssetWindowContextMenu& menu, uint32_t bit, uint32_t actions)
{
    AssetManager* manager = GetAssetManager();
    if (!manager) return;
    const AssetSelection s = Selection();
    switch (bit)
    {
    case AssetMenu_Organize:
    {
        const AssetLists* lists = GetAssetLists();
        menu.SetName("Collection " + std::to_string(lists ? lists->DispersedAssetCollections.Size() : 0));
        GetNewCanvasInputs().focusRequest = true;
        ImGui::OpenPopup(kCollectionPopup);
        return;
    }
    case AssetMenu_SelectChildren: SelectWithContents(*manager, s.collections); break;
    case AssetMenu_GetData:
        for (VAsset* asset : s.assets)
            if (Present(asset))
            {
                LogMessage("Assets", LogLevel_Info, "Manually triggering 'Get data'");
                QueueAssetReload(manager, asset, AssetState_MetadataQueued);
            }
        break;
    case AssetMenu_ShowUsage:
        if (s.assets.size() == 1 && manager->FindAssetUsages(s.assets.front())) ImGui::OpenPopup(kUsageModal);
        break;
    case AssetMenu_RemoveMissing:
        // Empty lists ask the manager for every missing item of the project; a selection that
        // went while the menu was open (a peer's deletion, a repository rescan) asks for none.
        if (!s.collections.empty() || !s.assets.empty())
            InUndoStep([&] { manager->RemoveMissingAssets(s.collections, s.assets); });
        break;
    case AssetMenu_ShowInExplorer:
        for (VAsset* asset : s.assets)
            if (Present(asset)) ShowAssetFileFolder(*asset);
        break;
    case AssetMenu_Delete:
        if (actions & AssetMenu_DeleteContents) SelectWithContents(*manager, s.collections);
        InUndoStep([&] { manager->RemoveSelectedAssets(); });
        break;
    default: return;
    }
    menu.acted = true;
}

// ---- drawing ---------------------------------------------------------------------------------

void DrawEntries(ComplexAssetWindowContextMenu& menu, uint32_t& actions)
{
    const uint32_t o = menu.offered;
    auto entry = [&](uint32_t bit, const char* label) {
        if (ImGui::MenuItem(label)) actions |= bit;
    };
    if (o & (AssetMenu_SelectChildren | AssetMenu_Organize)) Heading("Organize:");
    // The new collection, as the other trees offer it (the Assets window's Ctrl+G as well).
    if (o & AssetMenu_Organize)
        if (ImGui::MenuItem(menu.addMode ? "Add to collection" : "New collection", "Ctrl+G")) actions |= AssetMenu_Organize;
    const bool selectChildren = (o & AssetMenu_SelectChildren) != 0;
    if (selectChildren) entry(AssetMenu_SelectChildren, "Select children");
    bool manageDrew = false;
    if (o & (AssetMenu_ShowUsage | AssetMenu_ShowInExplorer | AssetMenu_GetData | AssetMenu_RemoveMissing))
    {
        if (o & (AssetMenu_SelectChildren | AssetMenu_Organize)) ImGui::Separator();
        Heading("Manage:");
        manageDrew = true;
        if (o & AssetMenu_GetData) entry(AssetMenu_GetData, "Get data");
        if (o & AssetMenu_RemoveMissing) entry(AssetMenu_RemoveMissing, "Remove (missing)");
        if (o & AssetMenu_ShowUsage) entry(AssetMenu_ShowUsage, "Show usage");
        if (o & AssetMenu_ShowInExplorer) entry(AssetMenu_ShowInExplorer, "Show in Explorer");
    }
    if (o & AssetMenu_Delete)
    {
        if (manageDrew) ImGui::Separator();
        if (o & AssetMenu_DeleteContents)
        {
            if (ImGui::BeginMenu("Delete"))
            {
                if (ImGui::MenuItem("Everything")) actions |= AssetMenu_Delete | AssetMenu_DeleteContents;
                if (ImGui::MenuItem("Collection only")) actions = (actions | AssetMenu_Delete) & ~AssetMenu_DeleteContents;
                ImGui::EndMenu();
            }
        }
        else if (ImGui::MenuItem("Delete", "DEL"))
        {
            actions = (actions | AssetMenu_Delete) & ~AssetMenu_DeleteContents;
        }
    }
}

void DrawUsageEntries(const std::vector<AssetUsageSection>& sections)
{
    for (const AssetUsageSection& section : sections)
        for (const AssetUsageGroup& group : section.groups)
        {
            SeparatorWithText("%s", group.title.c_str());
            for (const AssetUsageEntry& entry : group.entries)
            {
                ImGui::Text("Variable: %s", entry.variableName.c_str());
                ImGui::Indent();
                for (const std::string& line : entry.lines) ImGui::TextDisabled("%s", line.c_str());
                ImGui::Unindent();
            }
        }
}

void DrawUsageModal()
{
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(300.0f, 480.0f));
    PopupStyle style;
    if (!ImGui::BeginPopupModal(kUsageModal, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove)) return;
    const AssetManager* manager = GetAssetManager();
    ImGui::BeginChild("usageList", ImVec2(-1.0f, ImGui::GetContentRegionAvail().y - 32.0f));
    if (manager)
    {
        const AssetUsageReport& report = manager->usageReport;
        ImGui::TextDisabled("Asset: %s", report.title.c_str());
        if (report.layerSections.empty() && report.globalSections.empty()) ImGui::TextUnformatted("Not in use");
        for (const AssetUsageSection& section : report.layerSections)
        {
            ImGui::PushID(&section);
            // The timeline's name as text: a "##" in it is no label markup.
            if (ImGui::TreeNodeEx("##section", ImGuiTreeNodeFlags_DefaultOpen, "%s", section.title.c_str()))
            {
                DrawUsageEntries({section});
                ImGui::TreePop();
            }
            ImGui::PopID();
        }
        if (!report.globalSections.empty() &&
            ImGui::TreeNodeEx("Global variables and viewport objects", ImGuiTreeNodeFlags_DefaultOpen))
        {
            DrawUsageEntries(report.globalSections);
            ImGui::TreePop();
        }
    }
    ImGui::EndChild();
    if (ImGui::Button("OK", ImVec2(-1.0f, ImGui::GetFrameHeight())) || ImGui::IsKeyPressed(kKeyEnter, true) ||
        ImGui::IsKeyPressed(kKeyEscape, false))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
}  // namespace

void ClearAssetTreeMenuActed() { GetAssetTreeMenu().acted = false; }

void DrawAssetsTreeContextMenu()
{
    ComplexAssetWindowContextMenu& menu = GetAssetTreeMenu();
    uint32_t actions = 0;
    if (menu.runRequest)
    {
        actions = menu.offered;
        menu.runRequest = false;
    }
    if (menu.openRequest)
    {
        menu.Clear();
        menu.offered = ComputeOffer(menu);
        menu.openRequest = false;
        if (menu.offered && !menu.acted) ImGui::OpenPopup(kMenuPopup);
    }
    // A delete that would take the collections' contents asks which of the two kinds is meant.
    if (actions & AssetMenu_DeleteContents)
    {
        menu.Clear();
        actions = 0;
        menu.offered = AssetMenu_Delete | AssetMenu_DeleteContents;
        ImGui::OpenPopup(kMenuPopup);
    }
    DrawPopupAndRunFirst(menu, actions, kMenuPopup, kPriority, DrawEntries, RunAction);
    if (menu.acted)
    {
        menu.Clear();
        menu.clickConsumed = true;
    }
    DrawCollectionNamePopup(kCollectionPopup, menu, [&menu] { CreateCollectionFromPopup(menu); });
    DrawUsageModal();
}
