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

void RequestObjectTreeMenuFor(uint32_t rowViewFlags)
{
    ComplexObjectWindowContextMenu& menu = GetObjectTreeMenu();
    // The view bits of the rows (4 Objects window, 8 canvas maps, 16 output maps, 0x40 object
    // list) are the menu's context bits.
    menu.context = rowViewFlags & (ObjectMenuContext_Viewport | ObjectMenuContext_Canvas | ObjectMenuContext_Output |
                                   ObjectMenuContext_ObjectList);
    if (!menu.context) menu.context = ObjectMenuContext_Viewport;
    menu.RequestOpen();
}

TreeMenuAppSeams& GetTreeMenuAppSeams()
{
    static TreeMenuAppSeams seams;
    return seams;
}
