#include "app/panels/PanelsRegistration.h"

#include "app/project/ProjectManager.h"
#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "assets/library/AssetLists.h"
#include "core/util/AppHooks.h"
#include "core/util/DragDropState.h"
#include "core/wiring/Registrar.h"
#include "stage/ObjectsWindow.h"
#include "stage/ProjectionStudy.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportMeasures.h"
#include "stage/ViewportPicking.h"
#include "stage/ViewportRegistration.h"
#include "stage/VpCaptureDevice.h"
#include "ui/NewObjectPopups.h"
#include "ui/ToolWindowsPass.h"
#include "ui/TreeContextMenus.h"
#include "ui/WindowRegistry.h"
#include "panels/AssetsWindow.h"
#include "remote_services/WebServices.h"
#include "panels/DragTooltip.h"
#include "app/panels/GlobalShortcuts.h"
#include "panels/QuickTips.h"
#include "panels/StageObjectCreation.h"
#include "panels/UiLock.h"
#include "panels/ViewportAddMenu.h"
#include "panels/ViewportCreationBindings.h"
#include "panels/ViewportMouse.h"
#include "panels/ViewportSettingsMenu.h"
#include "panels/ViewportToolbar.h"
#include "panels/ViewportWindow.h"
#include "panels/settings/PreferencesWindow.h"
#include "panels/settings/PropertiesWindow.h"
#include "treemenus/AssetTreeMenu.h"
#include "treemenus/TreeMenuHooks.h"
#include "ui/windows/VScrollableNodesWindow.h"
#include "ui/workspace/WorkspaceManager.h"
#include <imgui.h>

namespace
{
constexpr int kAssetsWindow = 23;

// 3D-model assets on both asset lists: the toolbar offers its model button while there are any.
int CountModelAssets()
{
    const AssetLists* lists = GetAssetLists();
    if (!lists) return 0;
    int count = 0;
    for (const auto* list : {&lists->DispersedAssets, &lists->RepositoryAssets})
        for (const VAsset* asset : list->items)
            if (asset && asset->GetType() == AssetKind_Batch) ++count;
    return count;
}

constexpr int kPropertiesWindow = 21;

static_assert(kToolbarSectionCount == ViewportToolbarState::kSectionCount);

// What the toolbar and the picture ask of the stage and the assets that already exist.
void BindViewportHooks()
{
    ViewportToolbarHooks& toolbar = GetViewportToolbarHooks();
    toolbar.modelAssetCount = CountModelAssets;
    // Its creation buttons make objects through the add menu's steps and popups.
    toolbar.addObjectAt = [](int32_t kind, int32_t variant, glm::vec3 point) {
        NewStageObjectArgs args;
        args.kind = variant;
        AddNewStageObject(kind, point, args);
    };
    toolbar.prepareNewObjectRequest = [](int32_t kind, int32_t modelIndex) {
        PrepareNewStageObjectDialog(kind, modelIndex >= 0 ? &modelIndex : nullptr);
    };
    toolbar.drawPopups = [] { DrawViewportSettingsMenu(false); };
    toolbar.toggleMeasureTool = ToggleMeasureMode;
    toolbar.endMeasureTool = CancelMeasureMode;
    toolbar.measureToolActive = IsMeasureModeActive;
    // The sections open and closed with the workspace layout.
    toolbar.sectionFlags = [] { return GetWorkspaceManager().uiState.toolbar.data(); };
    toolbar.peopleModelCount = [] {
        const AssetLists* lists = GetAssetLists();
        return lists ? static_cast<int>(lists->PropModels.size()) : 0;
    };
    // "People": the chosen people model stands on the floor at the point, as one prop.
    toolbar.addPerson = [](int index, glm::vec3 point) {
        NewStageObjectArgs args;
        args.modelIndex = index;
        args.people = true;
        AddNewStageObject(ViewportActorType_Prop, point, args);
    };
    toolbar.gridHalfExtent = [] {
        const StageViewport* viewport = GetStageViewport();
        return viewport ? static_cast<float>(viewport->look.tileSize * viewport->look.tileCount) : 5.0f;
    };
    // Ctrl+G over the picture: the Objects tree's collection action in the Objects context, as
    // the Objects window's Ctrl+G; with Shift "Put to Null parent".
    GetViewportWindowHooks().groupSelection = [](bool withShift) {
        GetObjectsWindow().RequestCollectionShortcut(withShift, ObjectsView_Objects);
    };
    // The picture's banner and labels follow surface-point placing; Escape ends it.
    // The viewport's mode banner reads "PROJECTION STUDY" while the study runs.
    GetViewportWindowHooks().projectionStudyActive = &ProjectionStudyRunning;
    GetViewportWindowHooks().pointPickState = [] { return SurfacePointPlacing().mode == 1 ? 2 : 0; };
    GetViewportWindowHooks().cancelPointPick = [] { SurfacePointPlacing() = SurfacePointPlacingRecord{}; };
    // Objects carried out of the picture by a drag get arrows to the cursor.
    GetViewportWindowHooks().objectsDraggedOut = [] {
        const StageViewport* viewport = GetStageViewport();
        return viewport && viewport->mouseDown && viewport->dragMode == ViewportDrag_Object &&
               DragDropState().payload != nullptr;
    };
    // The viewport leaves an outside item's drag alone, and starts no rectangle selection, while
    // the add-object state holds a dragged item or a toolbar kind being dragged in.
    if (StageViewport* viewport = GetStageViewport())
        viewport->links.addStateHoldsItem = [] {
            const DragDropRecord& drag = DragDropState();
            return drag.payload != nullptr || drag.newObjectType != -1;
        };
    // Ctrl+L over the picture: the one selected projector's vertical field-of-view lock.
    GetViewportWindowHooks().toggleFovLock = [](ViewportActor* object) {
        if (auto* device = dynamic_cast<VpCaptureDevice*>(object)) device->VFovLocked.Set(!device->VFovLocked.Value());
    };
}
}  // namespace

PanelsAppSeams& GetPanelsAppSeams()
{
    static PanelsAppSeams seams;
    return seams;
}

void RegisterPanels(Registrar& registrar)
{
    // The "Viewport" window: the toolbar and the stage picture with its navigation and
    // overlays. The main window draws it itself (it pushes its own colours and padding
    // around the begin), so the registry pass leaves it alone; the body stays registered for
    // the wiring check and for tests that begin the window themselves.
    registrar.WindowBody(Window_Viewport, [] {
        if (StageViewport* viewport = GetStageViewport()) TakeViewportSectionOptions(*viewport);
        DrawViewportWindowBody();
    });
    // The object menu finds the object under a right click in the pick target, frames the
    // selection with its "Focus" entry and stays shut while surface points are placed.
    ObjectTreeMenuHooks& objectMenu = GetObjectTreeMenuHooks();
    objectMenu.objectAtViewportPixel = [](StageViewport& viewport, glm::vec2 pixel) {
        return viewport.PickActorAt(glm::ivec2(pixel));
    };
    objectMenu.frameSelection = [] { GetSelectionBounds(); };
    objectMenu.surfacePickActive = [] { return SurfacePointPlacing().mode == 1; };
    // While surface points are placed, right clicks open no add menu either.
    GetViewportAddMenuLinks().pointPickWaiting = [] { return SurfacePointPlacing().mode == 1; };
    // The "Properties" window: the inspector of the last selection, or the transform panel of
    // several stage objects.
    registrar.WindowBody(kPropertiesWindow, [] { DrawPropertiesWindow(); });
    // The Preferences window: its tab column and tabs (the viewport's look is in its UI tab).
    RegisterStepDrawnWindow(registrar, 14, Window_Preferences, DrawPreferencesWindowBody);
    ToolWindowStep(14).draw = [draw = ToolWindowStep(14).draw] {
        draw();
        CommitPreferencesWindowEdits();
    };
    // The add menu, the creation popups and the settings menu: the new-object makers of the
    // kinds the program has, and what the menus read of the stage and the assets.
    BindViewportCreation();
    SetRegistryWindowOwnerDrawn(Window_Viewport, true);
    GetPanelsAppSeams().drawViewportPanel = [] { DrawViewportPanel(); };
    GetPanelsAppSeams().drawDragTooltip = [] { DrawDragTooltip(); };
    // Step 18 of the tool windows pass: each stage object draws its editor window while it is
    // open, then the editor windows the nodes of the projectors' programs have open.
    ToolWindowStep(18).draw = [] {
        for (ViewportActor* a : CollectEveryActor())
            if (a) a->DrawEditorWindow();
        if (const auto& projectors = GetAppHooks().drawProjectorNodeOutputs) projectors();
    };
    BindViewportHooks();
    // The "Assets" window: drawn by the main window's dock space after the viewport (it runs
    // the asset tree menu at its start), so the registry pass leaves it alone; the body stays
    // registered for the wiring check and for tests that begin the window themselves. The
    // project manager's frame lets the asset menu act again.
    registrar.WindowBody(kAssetsWindow, [] { DrawAssetsWindowBody(); });
    SetRegistryWindowOwnerDrawn(kAssetsWindow, true);
    GetPanelsAppSeams().drawAssetsWindow = [] { DrawAssetsWindow(); };
    GetTreeMenuAppSeams().clearAssetsMenuActed = [] { ClearAssetTreeMenuActed(); };
    // The keyboard shortcuts of the main window, at the key-input place of the update.
    registrar.Update(UpdateRow::ViewportMode, HandleGlobalShortcuts);
    // No key acts while the UI is locked.
    GetGlobalShortcutsHooks().uiLocked = [] { return IsUiLocked(); };
    // Ctrl+N raises the same request as FILE > "New": the menu bar asks "New project?".
    GetGlobalShortcutsHooks().requestNewProject = [] {
        if (ProjectManager* pm = GetProjectManager()) pm->newProjectRequested = true;
    };
    // Quick tips: the info icons of the windows open it on their topic; the web services hand
    // over the downloaded shortcut list. The tool-window pass draws the window at its step.
    registrar.Controller(ControllerRow::HelpState, [] { GetQuickTipsState() = QuickTipsState{}; });
    QuickTipsOpener = [](const char* topic) { OpenQuickTips(nullptr, topic); };
    GetWebServicesHooks().loadShortcutsList = LoadShortcutsList;
    RegisterStepDrawnWindow(registrar, 34, kQuickTipsWindow, DrawHelpWindowBody);
}

void UnregisterPanels()
{
    QuickTipsOpener = nullptr;
    GetGlobalShortcutsHooks().requestNewProject = nullptr;
    GetGlobalShortcutsHooks().uiLocked = nullptr;
    GetWebServicesHooks().loadShortcutsList = nullptr;
    SetRegistryWindowDrawer(kQuickTipsWindow, nullptr);
    // The lock does not outlive the program's run; a password check still running ends first.
    ResetUiLock();
    UnbindViewportCreation();
    SetRegistryWindowOwnerDrawn(Window_Viewport, false);
    SetRegistryWindowOwnerDrawn(kAssetsWindow, false);
    GetTreeMenuAppSeams().clearAssetsMenuActed = nullptr;
    GetPanelsAppSeams() = PanelsAppSeams{};
    ToolWindowStep(14) = ToolWindowStepSlots{};
    ToolWindowStep(18) = ToolWindowStepSlots{};
    ToolWindowStep(34) = ToolWindowStepSlots{};
    GetViewportToolbarHooks() = ViewportToolbarHooks{};
    GetViewportWindowHooks() = ViewportWindowHooks{};
    if (StageViewport* viewport = GetStageViewport()) viewport->links.addStateHoldsItem = nullptr;
    ObjectTreeMenuHooks& objectMenu = GetObjectTreeMenuHooks();
    objectMenu.objectAtViewportPixel = nullptr;
    objectMenu.frameSelection = nullptr;
    objectMenu.surfacePickActive = nullptr;
    GetViewportAddMenuLinks().pointPickWaiting = nullptr;
}
