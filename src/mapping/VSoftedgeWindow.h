// "Softedge setup": the editor window of a Texture softedge node. It holds the node's SoftedgeBase
// (a master-list object it removes when it goes), shows the node's input with the soft-edge
// handles over it and edits the object: four edge handles in Simple mode, the eight corners of
// the two quadrilaterals in Free mode. Every drag and every run of arrow-key nudges is one undo
// step.
#pragma once

#include "core/util/NodeTexture.h"
#include "ui/windows/MappingEditorFrame.h"
#include "ui/windows/VSetupWindow.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

class SoftedgeBase;

class VSoftedgeWindow : public VSetupWindow
{
public:
    explicit VSoftedgeWindow(SoftedgeBase* object);
    // Releases the object's GPU resources and removes it from the master object list.
    ~VSoftedgeWindow() override;

    const char* GetName() override { return "Softedge setup"; }
    const char* QuickTipsTopic() override { return "Softedge Node"; }
    // {"Softedge": {"VXId", "VXType", the object's keys}}; the colour lives in the object.
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& value) override;
    bool UsesArrowKeys() override { return true; }
    bool IsOverlayRendered() override;

    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void DrawSidePanel(unsigned options) override;
    // Free mode with a picture only: every corner inside the rectangle (edges included).
    void SelectRect(const glm::vec2& start, const glm::vec2& end) override;
    // A click on the canvas that no handle took (Ctrl up): a run of corner nudges under way
    // ends as its own undo step, then no corner is selected, so the arrows move none.
    void ClearSelection() override;

    // Free mode: the mouse delta added to every selected corner (0..3 outer, 4..7 inner);
    // the first movement opens the corner lists' batches.
    void DragFreeModePoints(float width, float height);
    // Free mode: an open drag becomes one undo step.
    void EndFreeModeDrag();
    // Arrow keys on the selected corners (display pixels), and Ctrl + arrow to a neighbour, while
    // the canvas is hovered; a run of nudges the pointer leaves ends there as one undo step.
    void HandleFreeModeKeys(bool hovered, float width, float height);

    // Where the picture lies on the canvas (DrivenByNode is the active flag, CanvasOrigin the
    // last canvas position).
    MappingImage Placement() const;

    // Simple mode: the edge last pressed (0 left, 1 top, 2 right, 3 bottom) and its nudge run.
    int32_t SelectedEdge = 0;
    ArrowNudgeRun EdgeNudge;
    // Free mode: the selected corners, an open mouse drag and the corners' nudge run.
    HandleSelection Selection;
    bool DragOpen = false;
    ArrowNudgeRun QuadNudge;
    SoftedgeBase* Object = nullptr;  // held: a master-list object, removed by the destructor
    // The node's input, the picture the canvas shows.
    NodeTextureRef Input;

private:
    void DrawFreeMode(const MappingImage& image, ImDrawList* drawList, ImU32 colour);
    void DrawSimpleMode(const MappingImage& image, ImDrawList* drawList, ImU32 colour);
    void HandleSimpleModeKeys(bool hovered);
    // Without a picture to edit on (the input gone, the node bypassed) neither the keys nor the
    // handles reach the object: an edge or corner drag and a run of nudges under way each end
    // as their own undo step.
    void EndEdits();
    // Moves every selected corner by a step in normalised units; true when one moved.
    bool MoveSelectedCorners(glm::vec2 step);
};
