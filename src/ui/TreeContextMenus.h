// The request records of the right-click menus of the object trees (the canvas tree and the
// stage-object tree). A tree window never draws a menu itself: it asks through its record (open
// the menu for the selection, or run some actions at once) and the menu's draw, which runs once
// per frame from the main window, answers. One record per menu, made on first use and kept to
// the end of the process; main thread only.
#pragma once

#include "core/util/StringHelpers.h"

#include <cstdint>
#include <functional>
#include <string>

class ComplexWindowContextMenu
{
public:
    // The no-choice values of the two pickers.
    static constexpr int32_t kNoOverride = 13;
    static constexpr size_t kNameCapacity = 31;

    virtual ~ComplexWindowContextMenu() = default;
    // The offered set emptied.
    virtual void Reset() { offered = 0; }
    // The two organize modes off, then Reset.
    void Clear()
    {
        addMode = false;
        nestMode = false;
        Reset();
    }

    // What a tree window does to ask: open the menu for the selection on the next draw, or run
    // the given action bits on the next draw as if they had been chosen.
    void RequestOpen() { openRequest = true; }
    void RequestRun(uint32_t bits)
    {
        Clear();
        offered |= bits;
        runRequest = true;
    }
    // The name the new-collection popup edits, held to 31 bytes without splitting a character.
    void SetName(const std::string& text) { name = CutTextAtCharacter(text, kNameCapacity); }

    // The longest start of `text` of at most `bytes` bytes that ends on a UTF-8 character
    // boundary.

    bool openRequest = false;
    bool runRequest = false;
    std::string name;
    // Set when the menu reset itself after an action; a tree window that clears its selection
    // on a click in empty space reads it, stands down for that click and clears it.
    bool clickConsumed = false;
    bool rowFlag = false;
    // An action ran; the state stays reset until the per-frame update clears this.
    bool acted = false;
    bool addMode = false;
    bool nestMode = false;
    uint32_t offered = 0;
    int32_t reserved = -1;
    int32_t chosenOverride = kNoOverride;
};

// The canvas tree's menu.
enum CanvasTreeMenuBits_ : uint32_t
{
    CanvasMenu_Organize = 0x1,
    CanvasMenu_Delete = 0x2,
    CanvasMenu_Everything = 0x4,
    CanvasMenu_Duplicate = 0x8,
    CanvasMenu_DuplicateWithChildren = 0x10,
    CanvasMenu_SelectChildren = 0x40,
    CanvasMenu_Unlink = 0x80,
    CanvasMenu_Export = 0x100,
    CanvasMenu_ContentOverride = 0x200,
    CanvasMenu_CreateNew = 0x400,
    CanvasMenu_Hide = 0x800,
    CanvasMenu_Show = 0x1000,
    CanvasMenu_Enable = 0x2000,
    CanvasMenu_Disable = 0x4000,
};

class ComplexCanvasWindowContextMenu : public ComplexWindowContextMenu
{
};

// The stage-object tree's menu.
enum ObjectTreeMenuBits_ : uint32_t
{
    ObjectMenu_Organize = 0x1,
    ObjectMenu_PutToNullParent = 0x2,
    ObjectMenu_Show = 0x4,
    ObjectMenu_Hide = 0x8,
    ObjectMenu_Lock = 0x10,
    ObjectMenu_Unlock = 0x20,
    ObjectMenu_ShowLabel = 0x40,
    ObjectMenu_HideLabel = 0x80,
    ObjectMenu_Focus = 0x100,
    ObjectMenu_Duplicate = 0x200,
    ObjectMenu_Unlink = 0x400,
    ObjectMenu_Delete = 0x800,
    ObjectMenu_DeleteContents = 0x1000,
    ObjectMenu_Setup = 0x2000,
    ObjectMenu_LookAtTarget = 0x4000,
    ObjectMenu_LookAtTargetOn = 0x8000,
    ObjectMenu_ContentOverride = 0x10000,
    ObjectMenu_Export = 0x20000,
    ObjectMenu_RenderMode = 0x40000,
    ObjectMenu_ReloadModel = 0x80000,
    ObjectMenu_SelectChildren = 0x100000,
    ObjectMenu_DuplicateWithChildren = 0x200000,
};

// Where the selection the object menu acts on lives.
enum ObjectTreeMenuContext_ : uint32_t
{
    ObjectMenuContext_Viewport = 0x04,
    ObjectMenuContext_Canvas = 0x08,
    ObjectMenuContext_Output = 0x10,
    // With the viewport bit: the Objects window's selection; without it the canvas maps'
    // second pair of lists.
    ObjectMenuContext_ObjectList = 0x40,
    // The viewport's own right click.
    ObjectMenuContext_ViewportClick = 0x44,
};

class ComplexObjectWindowContextMenu : public ComplexWindowContextMenu
{
public:
    static constexpr int32_t kNoRenderMode = 3;
    int32_t chosenRenderMode = kNoRenderMode;
    uint32_t context = ObjectMenuContext_Viewport;
};

// The asset tree's menu (the Assets window's rows and keys ask through it).
enum AssetTreeMenuBits_ : uint32_t
{
    AssetMenu_ShowUsage = 0x1,
    AssetMenu_ShowInExplorer = 0x2,
    AssetMenu_Delete = 0x4,
    AssetMenu_DeleteContents = 0x8,
    AssetMenu_Unlink = 0x20,
    AssetMenu_Locate = 0x40,
    AssetMenu_SelectChildren = 0x80,
    AssetMenu_Organize = 0x100,
    AssetMenu_GetData = 0x200,
    AssetMenu_RemoveMissing = 0x400,
};

class ComplexAssetWindowContextMenu : public ComplexWindowContextMenu
{
public:
    // An asset row's name field has the keyboard: modifiers then leave the row buttons alive.
    bool renaming = false;
    // A row button asked for an action in this frame: the row's click handling stands down.
    bool actionTaken = false;
};

// The output maps' objects-list record. The list's visibility buttons and the object tree's
// "Hide" and "Show" in the output context raise an action on it; the output maps' settings
// panel carries the action out on the selection of that list at its next draw.
enum OutputListMenuBits_ : uint32_t
{
    OutputListMenu_Hide = 0x1,
    OutputListMenu_Show = 0x2,
};

class ComplexOutputWindowContextMenu : public ComplexWindowContextMenu
{
public:
    void RequestAction(uint32_t bits)
    {
        actions = bits;
        pending = true;
    }

    bool pending = false;
    uint32_t actions = 0;
    // An action ran; the panel resets the record and asks the list to refresh.
    bool changed = false;
    uint8_t state[2] = {0, 0};
    bool refresh = false;
};

// The inputs of the new-canvas popup: the proposed name, the resolution and the request to put
// the keyboard focus on the popup's first field when it opens.
struct NewCanvasInputs
{
    std::string name = "Unknown";
    int32_t resolution[2] = {1920, 1080};
    bool focusRequest = false;
};

ComplexCanvasWindowContextMenu& GetCanvasTreeMenu();
ComplexObjectWindowContextMenu& GetObjectTreeMenu();
ComplexOutputWindowContextMenu& GetOutputMapsListMenu();
ComplexAssetWindowContextMenu& GetAssetTreeMenu();
NewCanvasInputs& GetNewCanvasInputs();

// The per-frame update's step: both menus may act again.
void ClearTreeMenuActedFlags();

// The Objects window's rows ask for the object menu: the row's view flags give the context.
void RequestObjectTreeMenuFor(uint32_t rowViewFlags);
// ... or for the given actions at once, as if they had been chosen in the menu.
void RequestObjectTreeMenuRun(uint32_t bits, uint32_t rowViewFlags);

// What the main window draws of the tree menus, once per frame after its dialogs: the canvas
// tree's menu, then the object tree's. Empty until the menus register.
struct TreeMenuAppSeams
{
    std::function<void()> drawTreeMenus;
    // The project manager's per-frame step: the asset tree's menu, which the Assets window
    // runs, may act again.
    std::function<void()> clearAssetsMenuActed;
};
TreeMenuAppSeams& GetTreeMenuAppSeams();
