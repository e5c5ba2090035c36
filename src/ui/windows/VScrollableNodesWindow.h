// The node canvas window: a zoomable, pannable canvas with grid, rubber band, expand tab and
// keys beside a settings side panel. Derived windows draw their boxes on the canvas and say
// what a selection means; the canvas itself only drives the view and the gestures.
#pragma once

#include "ui/VWindowBase.h"

#include <imgui.h>

#include <glm/vec2.hpp>

#include <functional>

class VScrollableNodesWindow;

// The one rubber band in progress, process-wide: only one window owns it at a time. The main
// window's draw clears it at the end of a frame in which the left button is up.
struct SelectionDrag
{
    VWindowBase* owner = nullptr;  // a node canvas or a plain window
    glm::vec2 start{0.0f, 0.0f};
    glm::vec2 end{0.0f, 0.0f};
};
SelectionDrag& GetSelectionDrag();
// The end-of-frame step of the main draw: frees the record once the left button is up.
void ReleaseSelectionDragWhenButtonUp();

// Option bits of DrawBody and DrawCanvasArea.
enum NodeCanvasOption : unsigned
{
    // The window's alternative canvas: no grid; wheel zoom and middle-button pan are off while
    // Ctrl is held; clicks, rubber band, Escape, '.' and Shift+A are left to that canvas.
    NodeCanvas_NoGrid = 2,
};

// Seams of parts drawn above this library: the quick-tips panel (topic: the window's name),
// the add-node menu's content (for the window and its node-kind mask) and the variable list's
// selection.
extern std::function<void(const char* topic)> QuickTipsOpener;
extern std::function<void(VScrollableNodesWindow& window, int nodeKindMask)> NodeMenuBuilder;
extern std::function<void()> VariableSelectionClearer;

class VScrollableNodesWindow : public VWindowBase
{
public:
    VScrollableNodesWindow() = default;

    virtual void DrawSidePanel(unsigned options) { (void)options; }
    // origin: the canvas's top-left screen position; size: the canvas size.
    virtual void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
    {
        (void)origin, (void)size, (void)drawList;
    }
    virtual void DrawCanvasNoGrid(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
    {
        (void)origin, (void)size, (void)drawList;
    }
    virtual void AddComment(const glm::vec2& contentPosition) { (void)contentPosition; }
    // Rubber-band selection between two screen points, with Ctrl up and with Ctrl down.
    virtual void SelectRect(const glm::vec2& start, const glm::vec2& end) { (void)start, (void)end; }
    virtual void SelectRectAdd(const glm::vec2& start, const glm::vec2& end) { (void)start, (void)end; }
    virtual void ClearSelection() {}
    virtual bool IsOverlayRendered() { return false; }
    // The topic the quick-tips button opens (when quickTipsButton is set).
    virtual const char* QuickTipsTopic() { return GetName(); }
    // The pin a connection is being dragged from, for filtering the add-node menu; no filter
    // is data type 0, not from an output, object kind -1.
    virtual void GetPinFilter(int& dataType, bool& fromOutput, int& objectKind)
    {
        dataType = 0;
        fromOutput = false;
        objectKind = -1;
    }
    virtual bool IsConnectionDragActive() { return false; }

    // Canvas and side panel inside the current ImGui window, between Begin and End.
    void DrawBody(unsigned options);
    // The canvas child; called by DrawBody.
    void DrawCanvasArea(unsigned options);
    // The fine grid, while elements are moved or resized.
    void DrawSnapGrid(ImDrawList* drawList);
    // The axes through content position 0, spanning the canvas.
    void DrawOriginAxes(glm::vec2 origin, glm::vec2 size, ImDrawList* drawList);
    // Scrolls the view while a drag nears an edge; the scroll in content units, which the
    // caller adds to the drag of the elements it moves.
    glm::vec2 EdgeScroll();

    // Screen and content positions on the canvas, anchored at `anchor`.
    glm::vec2 ContentToScreen(glm::vec2 content, glm::vec2 anchor) const;
    glm::vec2 ScreenToContent(glm::vec2 screen, glm::vec2 anchor) const;
    float CanvasScale() const { return view->zoomLevel / 12.0f; }

    // -1, -1 until the add-node menu's search text changes; then where its popup may go.
    glm::vec2 popupAnchor{-1.0f, -1.0f};
    // The canvas child's origin and size of the last DrawCanvasArea.
    glm::vec2 canvasOrigin{0.0f, 0.0f};
    glm::vec2 canvasSize{0.0f, 0.0f};
};

// The operating-system cursor in the coordinates of the application window's client area,
// for edge scrolling that goes on while the cursor is outside the window; the stage viewport
// provides it. Unset: the ImGui mouse position.
extern std::function<glm::vec2()> DesktopCursorReader;
