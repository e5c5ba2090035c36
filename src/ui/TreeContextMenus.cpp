// The request records of the tree menus.
#include "ui/TreeContextMenus.h"

ComplexCanvasWindowContextMenu& GetCanvasTreeMenu()
{
    static ComplexCanvasWindowContextMenu menu;
    return menu;
}

ComplexObjectWindowContextMenu& GetObjectTreeMenu()
{
    static ComplexObjectWindowContextMenu menu;
    return menu;
}

ComplexOutputWindowContextMenu& GetOutputMapsListMenu()
{
    static ComplexOutputWindowContextMenu menu;
    return menu;
}

ComplexAssetWindowContextMenu& GetAssetTreeMenu()
{
    static ComplexAssetWindowContextMenu menu;
    return menu;
}

NewCanvasInputs& GetNewCanvasInputs()
{
    static NewCanvasInputs inputs;
    return inputs;
}

void ClearTreeMenuActedFlags()
{
    GetCanvasTreeMenu().acted = false;
    GetObjectTreeMenu().acted = false;
}

namespace
{
// The view bits of the rows (4 Objects window, 8 canvas maps, 16 output maps, 0x40 object list)
// are the menu's context bits.
uint32_t MenuContextOf(uint32_t rowViewFlags)
{
    const uint32_t context = rowViewFlags & (ObjectMenuContext_Viewport | ObjectMenuContext_Canvas |
                                             ObjectMenuContext_Output | ObjectMenuContext_ObjectList);
    return context ? context : static_cast<uint32_t>(ObjectMenuContext_Viewport);
}
}  // namespace

void RequestObjectTreeMenuFor(uint32_t rowViewFlags)
{
    ComplexObjectWindowContextMenu& menu = GetObjectTreeMenu();
    menu.context = MenuContextOf(rowViewFlags);
    menu.RequestOpen();
}

void RequestObjectTreeMenuRun(uint32_t bits, uint32_t rowViewFlags)
{
    ComplexObjectWindowContextMenu& menu = GetObjectTreeMenu();
    menu.context = MenuContextOf(rowViewFlags);
    menu.RequestRun(bits);
}

TreeMenuAppSeams& GetTreeMenuAppSeams()
{
    static TreeMenuAppSeams seams;
    return seams;
}
