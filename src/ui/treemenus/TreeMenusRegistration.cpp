#include "ui/treemenus/TreeMenusRegistration.h"

#include "core/wiring/Registrar.h"
#include "ui/TreeContextMenus.h"
#include "ui/treemenus/CanvasTreeMenu.h"
#include "ui/treemenus/ObjectTreeMenu.h"

void RegisterTreeMenus(Registrar& registrar)
{
    // A menu that acted stays reset for the rest of its frame; the update lets it act again.
    registrar.Update(UpdateRow::ContextMenuFlags, [] { ClearTreeMenuActedFlags(); });
    GetTreeMenuAppSeams().drawTreeMenus = [] {
        DrawCanvasTreeContextMenu();
        DrawObjectsTreeContextMenu();
    };
}

void UnregisterTreeMenus() { GetTreeMenuAppSeams().drawTreeMenus = nullptr; }
