#include "treemenus/TreeMenusRegistration.h"

#include "core/wiring/Registrar.h"
#include "stage/ObjectsWindow.h"
#include "ui/TreeContextMenus.h"
#include "treemenus/CanvasTreeMenu.h"
#include "treemenus/ObjectTreeMenu.h"
#include "treemenus/TreeMenuHooks.h"

void RegisterTreeMenus(Registrar& registrar)
{
    // A menu that acted stays reset for the rest of its frame; the update lets it act again.
    registrar.Update(UpdateRow::ContextMenuFlags, [] { ClearTreeMenuActedFlags(); });
    GetTreeMenuAppSeams().drawTreeMenus = [] {
        DrawCanvasTreeContextMenu();
        DrawObjectsTreeContextMenu();
    };
    // The object menu's Delete and Duplicate entries act on the Objects window's selection
    // through the stage's deletion and clipboard.
    ObjectTreeMenuHooks& objects = GetObjectTreeMenuHooks();
    objects.deleteSelected = [] { GetObjectsWindow().DeleteSelected(); };
    objects.copySelectionToClipboard = [] { GetObjectsWindow().CopySelectionToClipboard(false); };
    objects.pasteFromClipboard = [] { GetObjectsWindow().PasteFromClipboard(); };
    // "Reload 3D model": the model reads its mesh again from its asset.
    objects.reloadModel = [](ViewportActor& model) { model.RefreshFromAsset(); };
}

void UnregisterTreeMenus()
{
    GetTreeMenuAppSeams().drawTreeMenus = nullptr;
    ObjectTreeMenuHooks& objects = GetObjectTreeMenuHooks();
    objects.deleteSelected = nullptr;
    objects.copySelectionToClipboard = nullptr;
    objects.pasteFromClipboard = nullptr;
    objects.reloadModel = nullptr;
}
