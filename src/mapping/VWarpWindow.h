// "Mesh warp setup": the editor window of a Texture mesh warp node. It holds the node's WarpBase
// (a master-list object it removes when it goes), draws the warped result with the control
// points on its canvas, moves points with the mouse and the arrow keys, and edits the object's
// options in its settings panel. Every edit is one undo step.
#pragma once

#include "ui/windows/VSetupWindow.h"

#include <cstdint>
#include <set>

class WarpBase;

class VWarpWindow : public VSetupWindow
{
public:
    // The window over an existing object (it takes the object over).
    explicit VWarpWindow(WarpBase* warp);
    // Releases the object's GPU resources and removes it from the master object list.
    ~VWarpWindow() override;

    const char* GetName() override { return "Mesh warp setup"; }

    // {"EditCol": [r, g, b], "Warping": {"VXId", "VXType", the object's keys}}.
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& value) override;
    bool UsesArrowKeys() override { return true; }

    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void DrawSidePanel(unsigned options) override;
    void SelectRect(const glm::vec2& start, const glm::vec2& end) override;
    void SelectRectAdd(const glm::vec2& start, const glm::vec2& end) override;
    void ClearSelection() override;
    const std::set<size_t>& SelectedPoints() const { return mSelected; }

    // ---- the edits the panel and the canvas make, each one undo step ------------------------
    // A new subdivision level for one axis (clamped to 1..6): the grid resampled from the
    // previous levels.
    void CommitSplits(int32_t widthLevel, int32_t heightLevel);
    // Moves a point (normalised position) and pushes the grid to the engine.
    void MovePoint(size_t index, glm::vec2 position);
    // "Reset Bezier helpers": every handle a third of the way to its neighbours.
    void ResetBezierHelpers();
    // "Reset grid" (resetTransform false) and "Reset" (true).
    void ResetGrid(bool resetTransform);

    WarpBase* Warp = nullptr;  // held: a master-list object, removed by the destructor

private:
    // Where the picture lies on the canvas: origin and size in screen pixels.
    glm::vec2 mPictureOrigin{0.0f};
    glm::vec2 mPictureSize{0.0f};
    // The selected points (indices into the object's list).
    std::set<size_t> mSelected;
    int32_t mDragPoint = -1;
    glm::vec2 mDragStart{0.0f};
};
