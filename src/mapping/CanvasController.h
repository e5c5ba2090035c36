// The controller behind the canvas maps: the canvas presets and the making of a canvas from one,
// the two pairs of selection lists (canvases and their folders on one side, receiving stage
// objects and their folders on the other), their clearing and their cleaning when an object
// goes, and the deletion of the selected canvases and canvas folders with every link they hold.
// One instance lives from its row of the creation order to the shut-down; main thread only.
//
// It builds into the stage library (as the outputs do): the viewport, the Objects window and
// the Thumbnails make canvases through it, and it works on the stage's lists.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/ObjectHousekeeping.h"

#include <glm/vec2.hpp>
#include <rapidjson/fwd.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ContentArea;
class InputContentArea;
class JsonWriter;
class VCanvas;
class ViewportActor;
class VXObject;
class VXObjectCollection;

// ---- presets -------------------------------------------------------------------------------------
struct CanvasPreset
{
    int32_t id = 0;
    const char* label = "";
};
// "UHD 4K", "WUXGA", "Full HD" and "HD", ids 0 to 3.
const std::array<CanvasPreset, 4>& CanvasPresets();
// 0 3840 x 2160, 1 1920 x 1200, 2 1920 x 1080, 3 1280 x 720, any other id 640 x 360.
glm::ivec2 CanvasPresetResolution(int32_t preset);

// The body of a preset popup (call it inside an open popup): one item per preset with the
// shortcut "1" to "4"; an item is chosen by a click or while its digit key is held, and a
// choice closes the popup. The last entry chosen in this frame, or null.
const CanvasPreset* DrawCanvasPresetMenu();

// A new canvas of the preset's resolution, named "Canvas N" after the number of canvases
// before it, put into the scene's canvas list as one undo step (joining an open step instead).
// Null without a scene root.
VCanvas* CreateCanvas(int32_t preset);

// ---- the controller --------------------------------------------------------------------------------
class CanvasController
{
public:
    CanvasController() = default;
    CanvasController(const CanvasController&) = delete;
    CanvasController& operator=(const CanvasController&) = delete;

    const char* GetName() const { return "Canvas maps"; }

    // Every selection of the canvas maps emptied, and every area of the canvases and of the
    // receiving objects unselected.
    void ClearSelection();
    // A canvas joins the canvas selection (once).
    void SelectCanvas(ViewportActor* canvas);
    // The folder joins the folder selection; recursive: its sub-folders too and every member
    // canvas joins the canvas selection.
    void SelectCanvasCollection(VXObjectCollection* collection, bool recursive);
    // The same on the receiving objects' lists.
    void SelectObjectCollection(VXObjectCollection* collection, bool recursive);
    bool IsCanvasSelected(const ViewportActor* canvas) const;

    // The removal broadcast: a going object leaves all four selection lists.
    void OnObjectRemoved(const RemovalPayload& removed);

    // The selected canvases and canvas folders go, with their places in folders and lists.
    // Inside an open undo step every change is recorded into it, so the whole deletion is one
    // step; outside one nothing is recorded. Nothing selected: only the project is marked.
    void DeleteSelectedCanvases();
    // A canvas folder made again from an undo record (remove false), or removed by one.
    bool ApplyCollectionUndo(const rapidjson::Value& record, bool remove);

    // ---- the frame step (CanvasControllerFrame.cpp) -------------------------------------------
    // Called twice in a row each frame, first with true: the first call serves the deferred
    // deletion of marked areas and lets each canvas take its references; the second hands an
    // empty picture to the areas of every canvas that nothing drew into this frame.
    void Update(bool begin);
    // Each receiving object that shows areas of canvases drawn this frame gets one picture of
    // its size with those areas placed on it, as its content (CanvasForwarding.cpp).
    void ForwardCanvasAreas();
    void ForgetTargetFrame(const VXObject* object);
    // Every output area on any receiving object that shows input is removed (each target's
    // list is gathered first, then emptied of them).
    void RemoveOutputAreasOfInput(InputContentArea* input);
    // The selected canvases emptied, then, unless clearOnly, every canvas and folder selected.
    void SelectAllCanvases(bool clearOnly);
    // The canvas filter text applied: a canvas or folder matches when every space-separated
    // word (lower case) is part of its name; a match marks its folders up the chain too.
    void ApplyCanvasFilter();
    bool MatchesCanvasFilter(const VXObject* object) const;
    // The input areas of every canvas whose SelectMode is mode (mode 0: any selected one), in
    // canvas order, then area order.
    std::vector<InputContentArea*> CollectSelectedInputAreas(int32_t mode) const;

    // The "Canvases" section: the view and the labels of the window.
    void WriteJson(JsonWriter& writer) const;
    // Keys that are missing keep their values; "Zoom" falls back to (2, 2).
    void ReadJson(const rapidjson::Value& section);

    // ---- the clipboard (CanvasClipboard.cpp) ---------------------------------------------------
    // The selected canvases and folders (a folder brings what it holds) as a "Canvas" document
    // on the program's clipboard.
    void CopySelectedCanvases();
    // A "Canvas" document on the clipboard made again with fresh ids and unique names; the
    // copies show up on every receiving object where their originals were shown.
    void PasteCanvases();
    void InsertCanvasesFromJson(const rapidjson::Value& data);
    // Copy and paste at once; the clipboard is empty afterwards.
    void DuplicateSelectedCanvases();

    // ---- the window (CanvasMapsWindow.cpp) ------------------------------------------------------
    // The two panes, canvases over receiving objects, in the space left to them.
    void DrawMain();
    // The browser of canvases and the "UI" settings.
    void DrawSettings();
    // The "Canvases" list of folders and canvases with its search field; kBrowserKeys turns on
    // the keys of the tool window (Delete, Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+D, Escape).
    static constexpr int kBrowserKeys = 0x1;
    static constexpr int kBrowserInSettings = 0x8;
    void DrawCanvasBrowser(int flags);
    // Areas with a corner inside the band (screen points) are selected; side 0 the canvases'
    // areas, side 1 those on receiving objects. Without Shift or Ctrl every selection is
    // cleared first.
    void SelectAreasInRect(glm::vec2 start, glm::vec2 end, int side);
    // Selected areas are marked and go at the next frame; every selection is cleared.
    bool MarkSelectedAreasForDeletion(bool inputSide, bool targetSide);
    void DeleteSelectedAreas(bool inputSide, bool targetSide);

    // Arrow keys move the selected areas of a side by a pixel each; the run becomes one undo
    // step once no arrow is held (CommitNudgedAreas).
    void NudgeSelectedAreas(int side, glm::ivec2 step);
    void CommitNudgedAreas();
    // A press on a selected area holds every selected area of its side; the drag moves them in
    // owner pixels and the release makes the move one undo step.
    void BeginHold(int side, ContentArea* area, glm::vec2 mouse);
    void DragHold(glm::vec2 mouse, float scale);
    void EndHold();
    // A corner handle (AreaHandle_TopLeft ... AreaHandle_BottomLeft) of a selected area resizes
    // it, snapping to its owner's corners and centre and to the corners of the owner's other
    // areas unless Ctrl is held; the release makes it one undo step.
    void BeginResize(int side, ContentArea* area, int handle);
    void EndResize();
    // The eye (no undo step) and solo (one undo step) buttons of a canvas; only: this canvas
    // shown or enabled and every other one hidden or disabled.
    void ToggleCanvasShown(ViewportActor* canvas, bool only);
    void ToggleCanvasEnabled(ViewportActor* canvas, bool only);

    ContentArea* heldArea = nullptr;
    // The input areas the area menu acts on (filled when it opens).
    std::vector<InputContentArea*> contextInputAreas;

    // ---- the view and the settings of the window --------------------------------------------
    glm::vec2 panContent{-128.0f, -64.0f};
    glm::vec2 panTarget{-128.0f, -64.0f};
    glm::vec2 zoom{2.0f, 2.0f};  // canvas pane, target pane; a pane is drawn at zoom / 24
    float split = 0.5f;          // share of the height given to the canvas pane
    int32_t padding = 36;
    bool showLabels = true;
    bool indicateTopLeft = false;
    bool showFixturePixelCoordinates = false;
    // Marked areas go at the start of the next frame, not while the panes are drawn.
    bool deleteRequested = false;
    std::string canvasFilterText;

    std::vector<ViewportActor*> selectedCanvases;
    std::vector<VXObjectCollection*> selectedCanvasCollections;
    std::vector<ViewportActor*> selectedObjects;
    std::vector<VXObjectCollection*> selectedObjectCollections;

    // Where the panes drew each area this frame, in screen pixels.
    struct DrawnArea
    {
        ContentArea* area = nullptr;
        glm::vec2 min{0.0f};
        glm::vec2 max{0.0f};
    };
    const std::vector<DrawnArea>& DrawnAreas(int side) const { return side == 0 ? mDrawnInputAreas : mDrawnOutputAreas; }

private:
    void DrawPane(int side);
    void DrawInputAreaMenu();
    // The dragged cut areas become output areas of the target at the relative drop point.
    void DropOnTarget(ViewportActor& target, glm::vec2 relative);
    std::vector<InputContentArea*> mMapDrag;
    // "Delete canvas" and "Duplicate canvas" of the area menu, served after the panes.
    void ServeCanvasRequests();
    ViewportActor* mDeleteCanvasRequest = nullptr;
    ViewportActor* mDuplicateCanvasRequest = nullptr;

    std::vector<DrawnArea> mDrawnInputAreas;
    std::vector<DrawnArea> mDrawnOutputAreas;
    int mBandSide = -1;
    int mHoldSide = -1;
    ContentArea* mResizeArea = nullptr;
    int mResizeSide = -1;
    int mResizeHandle = 0;
    std::vector<glm::vec2> mSnapPoints;
    glm::vec2 mHoldMouse{0.0f};
    std::vector<std::pair<ContentArea*, glm::ivec2>> mHoldStarts;
    std::vector<std::pair<ContentArea*, glm::ivec2>> mNudgeStarts;
    glm::vec2 mBandStart{0.0f};
    std::unordered_set<const VXObject*> mFilterMatches;
    std::unordered_map<const VXObject*, GlFboRef> mTargetFrames;
    bool mFilterActive = false;
};

constexpr int32_t kCanvasPaddingMin = 8;
constexpr int32_t kCanvasPaddingMax = 536870911;

// The machines of every receiving object that shows an area of a canvas (by its own run-on
// settings) join that canvas's machine list, so the canvas is rendered where it is shown. Run
// when the output maps rebuild the machine lists of their content objects.
void PropagateCanvasWorkOn();

// The bodies of the "CANVAS MAPS" and "CANVASES" tool windows.
void DrawCanvasMapsWindow();
void DrawCanvasesWindow();

// The process-wide controller: null before its row of the creation order and after shut-down.
CanvasController* GetCanvasController();
void CreateCanvasController();
void DestroyCanvasController();
