// The stage's object browser: the one global selection of stage objects and object
// collections, the search over them, the keyboard row cursor and the panel that lists them as
// outliner rows (the Objects tool window and the side panels of the two map editors).
#pragma once

#include "stage/TriangleMesh.h"
#include "stage/ViewportActor.h"
#include "ui/TreeListState.h"

#include <cstdint>
#include <string>
#include <vector>

class VXObjectCollection;

// The view flags a browser is drawn with: bit 1 turns on the keyboard and mouse handling (only
// the Objects tool window passes it), 4, 8 and 16 name the view whose search flags it reads.
enum ObjectsViewFlags_ : uint32_t
{
    ObjectsView_Input = 0x01,
    ObjectsView_Wide = 0x02,
    ObjectsView_Objects = 0x04,
    ObjectsView_CanvasMaps = 0x08,
    ObjectsView_OutputMaps = 0x10,
    ObjectsView_ObjectList = 0x40,
    // The rows come from the canvases list (the canvas tree answers their buttons).
    ObjectsView_CanvasList = 0x80,
};
inline constexpr uint32_t kObjectsToolWindowFlags = ObjectsView_Input | ObjectsView_Objects;

// The word a type adds to an object's name for the search (" projector" ...); empty for the
// types that have none.
const char* SearchTypeWord(int32_t type);

class ObjectsWindow
{
public:
    ObjectsWindow();

    // The browser; called every frame by each window that shows it.
    void Draw(uint32_t viewFlags);
    // Recomputes one view's search flags on every object and collection from SearchText.
    void ApplySearchFilter(uint32_t viewFlags);

    // ---- selection -----------------------------------------------------------------------
    // Nothing selected afterwards, a measure neither: a measure still being placed is dropped
    // and the selected measure is let go of, so that a following Delete keeps it.
    void ClearSelection();
    // Only the objects and collections let go of (their flags cleared, both lists emptied);
    // measures are left as they are.
    void DeselectAllObjects();
    void SelectActor(ViewportActor* object, bool withChildren, bool stamp);
    void DeselectActor(ViewportActor* object);
    void SelectCollection(VXObjectCollection* collection, bool recursive, bool stamp);
    void DeselectCollection(VXObjectCollection* collection);
    void SelectAll();
    ViewportActor* GetSingleSelectedActor() const;
    bool IsSelected(const ViewportActor* object) const;
    bool IsSelected(const VXObjectCollection* collection) const;
    // Inverts a bool property (46 Hidden, 48 Locked) on the whole selection as one undo step:
    // the new value is the inverse of the first selected item's.
    void ToggleSelectionFlag(uint32_t propertyId);
    // Sets it to `value` on the whole selection as one undo step.
    void SetSelectionFlag(uint32_t propertyId, bool value);
    // L: the labels of the selection go off when any shows one, else on; with nothing
    // selected the global switch flips.
    void ToggleShowLabels();
    // An object or collection that is about to be removed leaves the selection, and a drag
    // that carries it ends.
    void ForgetRemoved(const VXObject* object);

    // ---- clipboard (StageClipboard.cpp) -----------------------------------------------------
    // The selection (collections with all they hold) as clipboard text; with dock the mean
    // position of the objects goes along, so that a paste lands them under the mouse.
    void CopySelectionToClipboard(bool withDock);
    // The clipboard text pasted as new objects with new ids; text that is not the stage's own
    // is ignored, text that is not JSON is logged.
    void PasteFromClipboard();
    // The objects and collections of one "Data" object created, selected and put on the stage.
    void PasteObjects(const JsonValue& data);
    // Copy and paste as one undo step; the clipboard is left empty.
    void DuplicateSelection(bool withDock);

    // Ctrl+G of the Objects window and of the viewport, through the Objects tree's menu on its
    // next draw: with Shift "Put to Null parent"; else a new collection whose name the menu asks
    // for, taking the selected objects in, or, with no object and exactly one collection
    // selected, going inside that collection. menuFlags: the requester's view flags.
    void RequestCollectionShortcut(bool withShift, uint32_t menuFlags);

    // ---- deletion (StageDeletion.cpp) -------------------------------------------------------
    // The selected collections and stage objects removed; the caller holds the undo step open.
    // Members of a removed collection stay on the stage at the top level; canvases stay.
    void DeleteSelected();

    // The helper sphere rebuilt at the origin from the "HelpSphereRadius" preference
    // (millimetres), with positions and normals; its version moves on so that a drawer that
    // uploaded the old one makes its batch again.
    void BuildHelperSphere();
    const TriangleMesh& HelperSphere() const { return mHelperSphere; }
    uint32_t HelperSphereVersion() const { return mHelperSphereVersion; }
    // The unit cube (sides -0.5 .. 0.5) the viewport draws boxes with.
    const TriangleMesh& UnitCube() const { return mUnitCube; }

    // The row state of a view (4, 8 or 16); the canvases list (0x80) keeps its own in the canvas
    // maps.
    TreeListState& Cursor(uint32_t viewFlags);
    // A selection change at the row being drawn (Shift: the range end, else the anchor).
    void StampCursor(uint32_t viewFlags);

    std::vector<ViewportActor*> SelectedObjects;
    std::vector<VXObjectCollection*> SelectedCollections;
    // The text of the search field; it is also its 64-byte edit buffer.
    std::string SearchText;
    int32_t ThumbnailColumns = 3;
    // Set by a Thumbnails tile's menu or Delete key; carried out after that window is drawn.
    ViewportActor* PendingDuplicate = nullptr;
    ViewportActor* PendingDelete = nullptr;
    bool ShowLabels = false;
    bool FocusSearch = false;
    // A row button acted this frame, so the row's own click handling stands down.
    bool RowActionTaken = false;
    // The relative transform the "Offset" panel edits: degrees, metres and factors.
    glm::vec3 OffsetRotation{0.0f};
    glm::vec3 OffsetPosition{0.0f};
    glm::vec3 OffsetScale{1.0f};

private:
    void HandleKeys(uint32_t viewFlags);
    // The measures below the rows, each removable as one undo step.
    void DrawMeasurementTable();

    TreeListState mCursors[3];
    TriangleMesh mUnitCube;
    TriangleMesh mHelperSphere;
    uint32_t mHelperSphereVersion = 0;
};

// The process-wide browser, created by its controller row at start-up.
ObjectsWindow& GetObjectsWindow();

// A new object collection with that name at the end of the collection list.
VXObjectCollection* NewObjectCollection(const std::string& name);

// Whether the viewport labels every object whatever its own "Show labels" box says: the Objects
// window's switch (the L key, the settings menu) or the project's stored option is on.
bool ViewportShowsEveryLabel();

// Every selection of the editor emptied: the browser's and the other editors' sets.
void DeselectEverything();
// A project change (or a click on a measurement) starts from no selection anywhere; the
// selected measurement becomes measureIndex.
void ResetSelectionForProjectChange(int32_t measureIndex);
// The whole stage emptied when a project is closed or replaced: objects, collections, the
// surface-point mode and the search; the camera looks at the origin again. The selection is
// the caller's to clear first.
void ClearStage();

// Ctrl+C, Ctrl+V and (withDelete) Delete on the selection, for the viewport and the Objects
// window (Ctrl+W, the duplicate, is one of the main window's global keys); each edit is one undo step. Does nothing while a text field takes the keyboard.
void HandleStageEditShortcuts(bool withDelete = true);
// The viewport's Delete, as one undo step: the selected stage objects and collections, the
// selected canvases and the selected measure.
void DeleteSelectionAsUndoStep();

// The rows (drawn into the browser's "table2").
void DrawOutlinerObjectRow(ViewportActor* object, uint32_t flags);
void DrawOutlinerCollectionRow(VXObjectCollection* collection, uint32_t flags);
// A row of the measurement table for the listed measure at `index`; true when its remove button
// was pressed (the table removes it after drawing).
bool DrawMeasurementRow(int index);
// Whether the canvas-map editor shows a collection (every collection up the chain shown) and a
// stage object (its own flag and its collection's chain).
bool IsCollectionChainShownInCanvasMap(const VXObjectCollection* collection);
bool IsActorShownInCanvasMap(const ViewportActor* object);
// The collection an object's row is listed under: its own, or for a group's child the one of
// the group at the top of its chain. The mapping windows hide an object with this collection.
VXObjectCollection* ListedCollection(const ViewportActor& object);
// Moves every dragged item of the row's own list to just before `row` (the others keep their
// order), as one undo step. False when nothing moved.
bool ReorderBefore(const std::vector<ViewportActor*>& dragged, ViewportActor* row);
