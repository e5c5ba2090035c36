/*
 * Gives a node window its starting flags and minimal answers, with its stored name as the title.
 */
#include "graph/catalogue/VLayerWindow.h"

VLayerWindow::VLayerWindow()
{
    nodeKindMask = 1;
    quickTipsButton = true;
}

VLayerWindow::~VLayerWindow() {}

std::string VLayerWindow::GetTitle() { return name; }
void VLayerWindow::DrawSidePanel(unsigned int) {}
void VLayerWindow::ClearSelection() {}
// The unnamed third argument keeps whatever value the caller gave it.
void VLayerWindow::GetPinFilter(int& dataType, bool& fromOutput, int&)
{
    dataType = 0;
    fromOutput = false;
}
void VLayerWindow::ClearContent() {}
void VLayerWindow::RemoveConnectionOfPin(VNodeInputOutput*) {}
uint32_t VLayerWindow::OwnerObjectId() { return kNullObjectRef; }
