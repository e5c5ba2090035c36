// "Perspective warp setup": the editor window of a Texture perspective warp node. It holds the
// node's WarpPerspectiveBase (a master-list object it removes when it goes), shows the input
// with the corner quadrilateral and a handle per corner, moves corners with the mouse and the
// arrow keys, and shows the object's settings in its side panel. Every edit is one undo step.
#pragma once

#include "ui/windows/MappingEditorFrame.h"
#include "ui/windows/VSetupWindow.h"

#include <glm/vec2.hpp>

#include <cstdint>

class WarpPerspectiveBase;

class VWarpPerspectiveWindow : public VSetupWindow
{
public:
    // The window over an existing object (it takes the object over).
    explicit VWarpPerspectiveWindow(WarpPerspectiveBase* warp);
    // Releases the object's GPU resources and removes it from the master object list.
    ~VWarpPerspectiveWindow() override;

    const char* GetName() override { return "Perspective warp setup"; }
    const char* QuickTipsTopic() override { return "Perspective Warp Node"; }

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
    // corner keeps the new value for when its pin lets go, any other moves the warp with it.
    void MoveCorner(int32_t k, glm::vec2 step);
    // Where corner k of the warp is drawn (driven corners where their pins put them); (0, 0)
    // without an input.
    glm::vec2 CornerOnScreen(int32_t k) const;
    bool NudgeOpen() const { return mNudge.open; }

    WarpPerspectiveBase* Warp = nullptr;  // held: a master-list object, removed by the destructor
    // The selected corners 0 to 3.
    HandleSelection Selection;

private:
    // The input image where the last canvas put it; false without an input.
    bool CurrentImage(MappingImage& image) const;
    // Opens the corner list's change batch unless one is open; the commit hands it on as one
    // undo entry (nothing when nothing moved).
    void BeginCornerEdit();
    void CommitCornerEdit();
    // Without a picture to edit on (the input gone, the node bypassed) neither the keys nor the
    // handles reach the corners: a run of steps or a drag under way ends as its own undo step,
    // so that no batch is left open for a later edit (or an undo) to run into.
    void EndCornerEdits();
    // Arrow keys: nudges of one texture pixel, or with Ctrl a walk round the corners.
    void DrawArrowKeys();

    ArrowNudgeRun mNudge;
};
