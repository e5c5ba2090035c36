// "Mesh warp setup": the editor window of a Texture mesh warp node. It holds the node's WarpBase
// (a master-list object it removes when it goes), draws the input image with the grid, its
// control points and, in Bezier mode, their helper handles on its canvas, moves them with the
// mouse and the arrow keys, and edits the object's options in its settings panel. Every edit is
// one undo step.
#pragma once

#include "ui/windows/MappingEditorFrame.h"
#include "ui/windows/VSetupWindow.h"

#include <cstdint>

class WarpBase;

class VWarpWindow : public VSetupWindow
{
public:
    // A helper handle j (0 up, 1 right, 2 down, 3 left) of point i has the selection id
    // kHandleIdStride x (i + 1) + j; a control point is selected by its index.
    static constexpr int32_t kHandleIdStride = 10000;

    // The window over an existing object (it takes the object over).
    explicit VWarpWindow(WarpBase* warp);
    // Releases the object's GPU resources and removes it from the master object list.
    ~VWarpWindow() override;

    const char* GetName() override { return "Mesh warp setup"; }
    const char* QuickTipsTopic() override { return "Mesh Warp Node"; }

    // {"EditCol": [r, g, b], "Warping": {"VXId", "VXType", the object's keys}}.
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& value) override;
    bool UsesArrowKeys() override { return true; }
    bool IsOverlayRendered() override;

    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void DrawSidePanel(unsigned options) override;
    // Selects the control points (and in Bezier mode every helper handle, shown or not) whose
    // screen positions lie inside the rectangle, edges included.
    void SelectRect(const glm::vec2& start, const glm::vec2& end) override;
    // A Ctrl rubber band selects nothing.
    void SelectRectAdd(const glm::vec2&, const glm::vec2&) override {}
    // Only with Ctrl up: clears the selection and the warp's selected control point.
    void ClearSelection() override;

    // The selected ids, stale ones (past the point list) dropped first.
    const std::vector<int32_t>& SelectedIds();
    // Whether a selection id names a point or a helper handle of the current grid.
    bool IsValidId(int32_t id) const;

    // ---- the edits the panel and the canvas make, each one undo step ------------------------
    // A new subdivision level for one axis (clamped to 1..6): the grid resampled from the
    // previous levels.
    void CommitSplits(int32_t widthLevel, int32_t heightLevel);
    // Moves a point (grid value) and pushes the grid to the engine.
    void MovePoint(size_t index, glm::vec2 position);
    // Every selected id moved by a grid step, live (no undo record); see CommitSelection.
    void MoveSelection(glm::vec2 step);
    // The live moves of the selection as one undo entry.
    void CommitSelection();
    // A run of arrow nudges still going is committed before the selection it moved changes.
    void EndNudgeRun();
    // Ends a drag or a run of nudges that the canvas can no longer see through, committing it.
    void EndPointEdits();
    // "Reset point": the point back to the corner, the midpoint of its two neighbours along a
    // border, or the mean of its four neighbours; its helper handles travel with it.
    void ResetPoint(size_t index);
    // "Reset Bezier helpers": every handle a third of the way to its neighbours.
    void ResetBezierHelpers();
    // "Reset grid" (resetTransform false) and "Reset" (true).
    void ResetGrid(bool resetTransform);

    WarpBase* Warp = nullptr;  // held: a master-list object, removed by the destructor
    HandleSelection Selection;
    ArrowNudgeRun Nudge;
    bool DragOpen = false;

private:
    // The image placement of the last canvas (or of CanvasOrigin for SelectRect).
    MappingImage PlaceImage(glm::vec2 canvasPosition) const;
    glm::vec2 GridToScreen(const MappingImage& image, glm::vec2 g) const;
    void DrawPointMenu(size_t index);

    // The split fields' values while they are edited.
    int mSplitEdit[2] = {1, 1};
    bool mSplitEditing[2] = {false, false};
    int32_t mMenuPoint = -1;
};
