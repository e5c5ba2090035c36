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
#include "ui/TreeListState.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <rapidjson/fwd.h>

#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct ImDrawList;
class ContentArea;
class InputContentArea;
class OutputContentArea;
struct AreaClipboardScope;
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

// ---- what the canvas maps read of other parts -----------------------------------------------------
// One pixel of a fixture's pixel layout: its place relative to the fixture's centre in units of
// the fixture's size, its pixel id, and the colour stored for that id when the fixture has one.
struct FixturePixelMark
{
    glm::vec2 position{0.0f};
    int32_t id = 0;
    bool hasColour = false;
    glm::vec4 colour{1.0f};
};
struct CanvasMapsHooks
{
    // The pixel layout of a fixture, for the markers of "Show Fixture pixel coordinates"; the
    // fixtures install it. Empty: no markers.
    std::function<std::vector<FixturePixelMark>(const ViewportActor& fixture)> fixturePixels;
};
CanvasMapsHooks& GetCanvasMapsHooks();

// Hover codes of a canvas's default area while the pointer is over its eye or its solo button
// (after the handles' 3 to 10 and the toolbar's 11 to 16).
constexpr int32_t kCanvasEyeButtonHover = 17;
constexpr int32_t kCanvasSoloButtonHover = 18;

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
    // canvas joins the canvas selection. markRow: the browser row being drawn is stamped into
    // canvasListState (the range end with Shift, else the anchor).
    void SelectCanvasCollection(VXObjectCollection* collection, bool recursive, bool markRow = false);
    // The same on the receiving objects' lists.
    void SelectObjectCollection(VXObjectCollection* collection, bool recursive);
    bool IsCanvasSelected(const ViewportActor* canvas) const;

    // A drag of the canvas maps (a canvas's or an area's arrow, a receiving object's button)
    // is forgotten: a drop elsewhere ends it even when the maps did not see the button come up
    // (not drawn meanwhile), and left standing it would act at their next draw.
    void ForgetDrag()
    {
        mTargetDrag = nullptr;
        mMapDrag.clear();
    }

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
    // The layout of every area placed on a stage object runs once on its input area's picture
    // (areas of disabled sources are left out), so that the area shows the layout's result this
    // frame (CanvasForwarding.cpp).
    void RunTargetAreaLayouts();
    // Each receiving object that shows areas of canvases drawn this frame gets one picture of
    // its size with those areas placed on it, as its content (CanvasForwarding.cpp).
    void ForwardCanvasAreas();
    void ForgetTargetFrame(const VXObject* object);
    // The areas of canvases hidden or disabled in the panes, and of hidden receiving objects,
    // leave the selection (the first call of each frame).
    void DeselectAreasOffThePanes();
    // Every output area on any receiving object that shows input is removed (each target's
    // list is gathered first, then emptied of them); the video outputs keep theirs.
    void RemoveObjectAreasOfInput(InputContentArea* input);
    // For an input area that goes: its output areas on the receiving objects and on the video
    // outputs, so that none is left showing it.
    void RemoveOutputAreasOfInput(InputContentArea* input);
    // The selected canvases emptied, then, unless clearOnly, every canvas and folder selected.
    void SelectAllCanvases(bool clearOnly);
    // The filter text of canvasListState applied: a canvas or folder matches when every
    // space-separated word (lower case) is part of its name; a match marks its folders up the
    // chain too. The marks are the canvas-maps search marks of the canvases and canvas folders,
    // which the browser's rows read.
    void ApplyCanvasFilter();
    bool MatchesCanvasFilter(const VXObject* object) const;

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
    // The "Canvases" list of folders and canvases: the new-item button and the search field,
    // the outliner rows, and the "Add" button. kBrowserKeys turns on the keys of the tool window
    // (Delete, Ctrl+A, Ctrl+G, Ctrl+F, Ctrl+C, Ctrl+V, Ctrl+D, the arrows, Escape) and its
    // clicks on no row; kBrowserInSettings lists by the canvas-maps filter marks.
    static constexpr int kBrowserKeys = 0x1;
    static constexpr int kBrowserInSettings = 0x8;
    void DrawCanvasBrowser(int flags);
    // Ctrl+G, wherever the canvases take it: the canvas tree's menu asks for a new folder's
    // name; the selected canvases and folders then move into it, or, when one folder is chosen
    // and nothing else, the new folder goes inside that one.
    void RequestFolderForSelection();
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

    // ---- handles, clipboard and menus of the panes (CanvasMapsHandles.cpp) -------------------
    // The window's side of the area clipboard: the canvases' cut areas and every receiving
    // object's placed areas.
    AreaClipboardScope ClipboardScope() const;
    // The selected areas of a side as a clipboard document, with the duplicate settings below;
    // true when areas were copied (with none selected the clipboard keeps its text).
    bool CopySelectedAreas(bool inputSide, bool targetSide);
    // The clipboard's areas pasted back (selected afterwards), shifted by the offsets.
    void PasteAreas();
    // What is wrong with a receiving object: 1 it runs here but a canvas feeding it does not,
    // 2 its content override is on.
    int32_t TargetWarning(const ViewportActor& target) const;
    // "Pixel perfect" (0), "Fit to target" (1), "Stretch to target" (2) or "Crop" (3) for the
    // areas, as one undo step.
    void MapTargetAreas(const std::vector<OutputContentArea*>& areas, int32_t mode);
    // The whole of the object's picture on the canvas: a new cut area of the object's size at
    // the canvas's top-left and a placed area covering the object, as one undo step.
    void MapWholeTarget(ViewportActor& canvas, ViewportActor& target);
    // The markers of a fixture's pixels over its box (top-left at, drawn at scale s), while
    // showFixturePixelCoordinates is on; the number of pixels marked.
    int DrawFixturePixels(ImDrawList* draw, ViewportActor& fixture, glm::vec2 at, float s) const;
    // A button of a placed area's toolbar (11 turn clockwise, 12 counter-clockwise, 13 flip
    // horizontally, 14 vertically, 15 layout on/off, 16 reset); each one undo step.
    void ApplyToolbarButton(OutputContentArea& area, int32_t code);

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
    // PasteAreas runs at the start of the next frame.
    bool pasteRequested = false;
    // Copies the next paste makes (-1: a plain copy) and the offset added per copy.
    int32_t duplicateCount = 1;
    glm::ivec2 duplicateSourceOffset{128, 128};
    glm::ivec2 duplicateTargetOffset{128, 128};
    // The browser's row and range state and its filter text.
    TreeListState canvasListState;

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
        bool lit = false;  // outlined thick: picked, pointed at, or its other side is
    };
    const std::vector<DrawnArea>& DrawnAreas(int side) const { return side == 0 ? mDrawnInputAreas : mDrawnOutputAreas; }
    // Where the panes drew each canvas (side 0) and receiving object (side 1) this frame.
    struct Box
    {
        ViewportActor* object = nullptr;
        glm::vec2 min{0.0f}, max{0.0f};
        InputContentArea* whole = nullptr;  // a canvas's default area
        bool buttons = false;               // eye and solo below the box
        glm::vec2 eye{0.0f}, solo{0.0f};
        glm::vec2 dstToSrc{0.0f};  // a receiving object's button right of its top-right corner
        glm::vec2 arrow{0.0f};     // an enabled canvas's drag button under its bottom-right corner
        bool enabled = true;
    };
    const std::vector<Box>& DrawnBoxes(int side) const { return mDrawnBoxes[side == 0 ? 0 : 1]; }

private:
    void DrawPane(int side);
    void DrawTargetAreaMenu();
    // The snap points of a move or resize of the area: its owner's corners and centre, and the
    // corners of its owner's unselected areas (on a receiving object only those fed by enabled
    // canvases).
    void BuildSnapPoints(ContentArea& area);
    // A hold of placed areas released over another receiving object moves them there.
    bool DropHeldOnTarget(ViewportActor& target, glm::vec2 relative);
    // The toolbar of a selected placed area: its buttons' top-left corners on screen.
    static std::vector<std::pair<int32_t, glm::vec2>> ToolbarButtons(const OutputContentArea& area, glm::vec2 topLeft);
    std::vector<OutputContentArea*> mMenuTargetAreas;
    // A Shift-drag on a canvas cuts a new area out of it.
    ContentArea* mCutArea = nullptr;
    uint32_t mCutAreaId = 0;  // checked at each frame's start, as the hold's ids are
    glm::vec2 mCutStart{0.0f}, mCutCurrent{0.0f}, mCutBoxMin{0.0f}, mCutBoxSize{1.0f};
    // A receiving object's "dstToSrcButton" pressed; its drop on a canvas maps the whole object.
    ViewportActor* mTargetDrag = nullptr;
    ViewportActor* mTargetMenu = nullptr;
    glm::vec2 mTargetDragStart{0.0f};
    // Where the last drag snapped (relative to its owner), drawn over the owner.
    const VXObject* mSnapOwner = nullptr;
    glm::vec2 mSnapGuide{0.0f};
    bool mSnapGuideX = false, mSnapGuideY = false;
    bool mSplitterHeld = false;
    void DrawInputAreaMenu();
    // "Duplicate multiple": the count and the offsets of the next paste of the selected areas.
    void DrawDeepCopyDialog();
    bool mOpenDeepCopyMenu = false;
    // The dragged cut areas become output areas of the target at the relative drop point.
    void DropOnTarget(ViewportActor& target, glm::vec2 relative);
    // By id: an area can go while the button is held (an undo, a peer's record), and another
    // made meanwhile may take its place in memory.
    std::vector<uint32_t> mMapDrag;
    // "Delete canvas" and "Duplicate canvas" of the area menu, served after the panes.
    void ServeCanvasRequests();
    ViewportActor* mDeleteCanvasRequest = nullptr;
    ViewportActor* mDuplicateCanvasRequest = nullptr;

    std::vector<Box> mDrawnBoxes[2];
    // The topmost area under the mouse on each pane in the last frame (compared, never read).
    const ContentArea* mPointedArea[2] = {nullptr, nullptr};
    std::vector<DrawnArea> mDrawnInputAreas;
    std::vector<DrawnArea> mDrawnOutputAreas;
    int mBandSide = -1;
    int mHoldSide = -1;
    ContentArea* mResizeArea = nullptr;
    uint32_t mResizeAreaId = 0;
    int mResizeSide = -1;
    int mResizeHandle = 0;
    std::vector<glm::vec2> mSnapPoints;
    glm::vec2 mHoldMouse{0.0f};
    glm::vec2 mHoldLast{0.0f};
    std::vector<std::pair<ContentArea*, glm::ivec2>> mHoldStarts;
    // The ids of the held area and of mHoldStarts' areas (in its order), taken at the press: an
    // area that goes while the button is down (an undo, a peer's record) sends no notice here,
    // and an area made later may be given its place in memory. Checked at each frame's start,
    // with the cut's, the resize's and the nudge's.
    uint32_t mHeldAreaId = 0;
    std::vector<uint32_t> mHoldIds;
    void ForgetGoneHeldAreas();
    std::vector<std::pair<ContentArea*, glm::ivec2>> mNudgeStarts;
    std::vector<uint32_t> mNudgeIds;  // the ids of mNudgeStarts' areas, in its order
    glm::vec2 mBandStart{0.0f};
    std::unordered_map<const VXObject*, GlFboRef> mTargetFrames;
};

constexpr int32_t kCanvasPaddingMin = 8;
constexpr int32_t kCanvasPaddingMax = 536870911;
// The zoom of a pane, as the wheel keeps it and as a project file is held to.
constexpr float kCanvasZoomMin = 0.05f;
constexpr float kCanvasZoomMax = 200.0f;

// Every stage object that can take canvas areas and holds a target list, in stage order.
std::vector<ViewportActor*> CanvasMapTargets();
// Its own "Disabled" or that of a folder up its chain (a null object counts as disabled).
bool IsDisabledInCanvasMaps(const ViewportActor* object);
// Drawn in the canvas maps' panes: its own flag is set and no folder up its chain is hidden there.
bool IsShownInCanvasMaps(const ViewportActor* object);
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
