// "Softedge setup": the editor window of a Texture softedge node. It holds the node's SoftedgeBase
// (a master-list object it removes when it goes), shows the node's input with the soft-edge
// handles over it and edits the object: four edge handles in Simple mode, the eight corners of
// the two quadrilaterals in Free mode. Every drag and every run of arrow-key nudges is one undo
// step.
#pragma once

#include "core/util/NodeTexture.h"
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
    // {"Softedge": {"VXId", "VXType", the object's keys}}; the colour lives in the object.
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& value) override;
    bool UsesArrowKeys() override { return true; }
    bool IsOverlayRendered() override;

    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void DrawSidePanel(unsigned options) override;
    // Free mode with a picture only: every corner inside the rectangle (edges included).
    void SelectRect(const glm::vec2& start, const glm::vec2& end) override;

    // Free mode: the mouse delta added to every selected corner (0..3 outer, 4..7 inner);
    // the first movement opens the corner lists' batches.
    void DragFreeModePoints(float width, float height);
    // Free mode: an open drag becomes one undo step.
    void EndFreeModeDrag();
    // Arrow keys on the selected corners (display pixels), and Ctrl + arrow to a neighbour.
    void HandleFreeModeKeys(float width, float height);

    // Where the picture lies on the canvas: origin O and the displayed size (W, H); false
    // while it has no area (nothing may be edited then).
    bool Placement(glm::vec2& origin, glm::vec2& size) const;

    // Set by the node each frame it runs (not bypassed).
    bool Active = false;
    bool EdgeNudgeOpen = false;
    int32_t SelectedEdge = 0;
    glm::vec2 CanvasOrigin{0.0f};
    bool DragOpen = false;
    bool QuadNudgeOpen = false;
    std::vector<int32_t> Selection;
    // Set by the node while any geometry pin is connected.
    bool Overridden = false;
    SoftedgeBase* Object = nullptr;  // held: a master-list object, removed by the destructor
    // The node's input, the picture the canvas shows.
    NodeTextureRef Input;

private:
    void DrawFreeMode(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList, unsigned colour);
    void DrawSimpleMode(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList, unsigned colour);
    void HandleSimpleModeKeys();
    void PressCorner(int32_t index);
};

// ---- pieces every mapping editor's canvas uses -----------------------------------------------

// The handle radius of the UI scale (3 × scale).
float EditorHandleRadius();
// An invisible button of 2r × 2r centred on the point, under the id; reports its states.
struct EditorHandleState
{
    bool hovered = false, active = false, activated = false, deactivated = false;
};
EditorHandleState EditorHandle(const char* name, int id, const glm::vec2& centre, float radius);
// The selection rule of a press: without Ctrl a handle not yet selected becomes the selection;
// with Ctrl it is toggled.
void PressSelection(std::vector<int32_t>& selection, int32_t index, bool control);
// The step of a drag this frame (the mouse delta), zero unless the left button drags.
glm::vec2 EditorDragDelta();
// True while any arrow key is held.
bool ArrowKeyHeld();
