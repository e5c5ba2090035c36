// The frame of the controller windows (canvas maps, output maps, DMX, calibration, cluster and
// the like): a zoomable, pannable content area beside a settings panel, with rubber band,
// expand tab, origin marker and quick-tips button, dispatching clicks and keys to the window's
// virtual operations. It follows the node canvas closely but zooms in 48 steps to 2x (24 is
// 100 %), tells of a released rubber band first, and its tab keeps its pixel size.
#pragma once

#include "ui/VWindowBase.h"

#include <imgui.h>

#include <glm/vec2.hpp>

#include <functional>

class VScrollablePlainWindow : public VWindowBase
{
public:
    // A rubber band of this window was released while the window or a child is hovered.
    virtual void OnRectReleased(const glm::vec2& start, const glm::vec2& end) { (void)start, (void)end; }
    virtual void DrawSettings() {}
    // origin: the window position; size: the content child's size.
    virtual void DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
    {
        (void)origin, (void)size, (void)drawList;
    }
    // Rubber band released over the content with Ctrl up, and with Ctrl down.
    virtual void SelectRect(const glm::vec2& start, const glm::vec2& end) { (void)start, (void)end; }
    virtual void SelectRectAdd(const glm::vec2& start, const glm::vec2& end) { (void)start, (void)end; }
    // A left click on the content without Shift or Ctrl, and Escape over the content.
    virtual void OnClick() {}
    // Escape pressed while the window or a child is hovered.
    virtual void OnKey(int& keyCode) { (void)keyCode; }

    // The whole window for one frame (option 1: a first-use size of 75 % of the viewport).
    void Draw(unsigned options);
    // Content and settings side by side inside an already begun window.
    void DrawBody(unsigned options);
    // The content child; called by DrawBody.
    void DrawScrollableContent(unsigned options);

    // The content takes the wheel and the middle drag with Ctrl held for itself (a pose view
    // moves its owner's camera with them): the canvas then neither zooms nor pans.
    bool contentTakesCtrlGestures = false;
    // Content positions on screen: window position + p x level / 24 - pan.
    float ContentScale() const { return view->zoomLevel / 24.0f; }
    // The last content child's size and the quick-tips rectangle's top-left and size.
    glm::vec2 contentSize{0.0f};
    glm::vec2 quickTipsMin{0.0f};
    float quickTipsSize = 0.0f;
};

// The controller windows' class: the settings area is the controller's settings panel.
class VPlainWindow : public VScrollablePlainWindow
{
public:
    void DrawSettings() override { DrawSettingsPanel(); }
    virtual void DrawSettingsPanel() {}
};
