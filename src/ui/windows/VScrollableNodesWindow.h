// The base of every window that shows boxes on a zoomable, pannable canvas beside a settings
// side panel: the operations the frame of such a window calls on the window it draws.
#pragma once

#include "ui/VWindowBase.h"

#include <glm/vec2.hpp>
#include <string>

class VScrollableNodesWindow : public VWindowBase
{
public:
    ~VScrollableNodesWindow() override = default;

    // The quick-tips topic of the window; null when it has none.
    virtual const char* GetName() { return nullptr; }
    // The ImGui window name: the visible title, "###" and the window's identity.
    virtual std::string GetTitle() { return name; }
    // The settings side panel.
    virtual void DrawSidePanel(unsigned int options) { (void)options; }
    // The canvas content; origin is the canvas's top-left screen position.
    virtual void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
    {
        (void)origin, (void)size, (void)drawList;
    }
    // The same when the caller asked for no grid.
    virtual void DrawCanvasNoGrid(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
    {
        (void)origin, (void)size, (void)drawList;
    }
    // Adds a comment box at a content position.
    virtual void AddComment(const glm::vec2& contentPosition) { (void)contentPosition; }
    // Rubber-band selection with Ctrl up and with Ctrl down.
    virtual void SelectRect(const glm::vec2& start, const glm::vec2& end) { (void)start, (void)end; }
    virtual void SelectRectAdd(const glm::vec2& start, const glm::vec2& end) { (void)start, (void)end; }
    virtual void ClearSelection() {}
    virtual bool IsOverlayRendered() { return false; }
    // The pin a wire is being dragged from, for the add-node menu: data type (0: no filter),
    // whether it is an output, and the object kind the pin carries (left alone when none).
    virtual void GetPinFilter(int& dataType, bool& fromOutput, int& objectKind)
    {
        dataType = 0;
        fromOutput = false;
        objectKind = -1;
    }
    virtual bool IsConnectionDragActive() { return false; }

    // Which node kinds the add-node menu offers (1 layer editor, 2 Devices window, 4 projector).
    int32_t nodeKindMask = 0;
    // The window shows the quick-tips info button on its canvas.
    bool quickTipsButton = false;
    // Where the add-node popup goes; (-1, -1) until the menu's search text changes.
    glm::vec2 popupAnchor{-1.0f, -1.0f};
};
