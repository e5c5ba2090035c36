// The side panel, node search and title of the node editor window.
#include "graph/catalogue/VLayerWindow.h"

std::string VLayerWindow::GetTitle() { return name; }

void VLayerWindow::DrawSidePanel(unsigned int options) { (void)options; }

void VLayerWindow::ApplyNodeSearch()
{
    // Every node matches until the side panel's node search exists.
}
