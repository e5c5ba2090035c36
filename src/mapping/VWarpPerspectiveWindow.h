// "Perspective warp setup": the editor window of a Texture perspective warp node. It holds the
// node's WarpPerspectiveBase (a master-list object it removes when it goes), shows the input
// with the corner quadrilateral and a handle per corner, moves corners with the mouse and the
// arrow keys, and shows the object's settings in its side panel. Every edit is one undo step.
#pragma once

#include "ui/windows/VSetupWindow.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

class WarpPerspectiveBase;

class VWarpPerspectiveWindow : public VSetupWindow
{
public:
    // The window over an existing object (it takes the object over).
    explicit VWarpPerspectiveWindow(WarpPerspectiveBase* warp);
    // Releases the object's GPU resources and removes it from the master object list.
    ~VWarpPerspectiveWindow() override;

    const char* GetName() override { return "Perspective warp setup"; }

    // {"EditCol": [r, g, b], "Warping": {"VXId", "VXType", the object's keys}}.
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& value) override;
    bool UsesArrowKeys() override { return true; }
    bool IsOverlayRendered() override;
    // The node shows "Rendering helper structures" while the corners are drawn into its output.
    bool BuildingHelpers() override { return IsOverlayRendered(); }

    void DrawSidePanel(unsigned options) override;
    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void SelectRect(const glm::vec2& start, const glm::vec2& end) override;
    void ClearSelection() override;

    // Moves corner k by a normalised step inside the open change batch of "Nodes": a driven
    // corner's override (its remembered position) follows, otherwise the engine's corner.
    void MoveCorner(int32_t k, glm::vec2 step);

    WarpPerspectiveBase* Warp = nullptr;  // held: a master-list object, removed by the destructor
    // The active flag is the base's DrivenByNode. Set by the node each frame while a corner
    // pin is connected.
    bool Overridden = false;
    bool NudgeOpen = false;
    glm::vec2 CanvasPosition{0.0f};
    // Selected corners 0 to 3, in the order they were selected.
    std::vector<int32_t> Selection;
};
