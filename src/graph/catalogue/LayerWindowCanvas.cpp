// The canvas pass of the node editor window: grid, wires, nodes and comments with their mouse
// and key handling, comment boxes and the rubber band.
#include "graph/catalogue/VLayerWindow.h"

void VLayerWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    (void)origin, (void)size, (void)drawList;
}

void VLayerWindow::AddComment(const glm::vec2& contentPosition) { (void)contentPosition; }

void VLayerWindow::SelectRect(const glm::vec2& start, const glm::vec2& end) { (void)start, (void)end; }
