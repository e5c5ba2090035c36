// The controller behind the canvas maps: the canvas presets and the making of a canvas from one,
// the two pairs of selection lists (canvases and their folders on one side, receiving stage
// objects and their folders on the other), their clearing and their cleaning when an object
// goes, and the deletion of the selected canvases and canvas folders with every link they hold.
// One instance lives from its row of the creation order to the shut-down; main thread only.
//
// It builds into the stage library (as the outputs do): the viewport, the Objects window and
// the Thumbnails make canvases through it, and it works on the stage's lists.
#pragma once

#include "core/util/ObjectHousekeeping.h"

#include <glm/vec2.hpp>
#include <rapidjson/fwd.h>

#include <array>
#include <cstdint>
#include <vector>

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

    std::vector<ViewportActor*> selectedCanvases;
    std::vector<VXObjectCollection*> selectedCanvasCollections;
    std::vector<ViewportActor*> selectedObjects;
    std::vector<VXObjectCollection*> selectedObjectCollections;
};

// The process-wide controller: null before its row of the creation order and after shut-down.
CanvasController* GetCanvasController();
void CreateCanvasController();
void DestroyCanvasController();
