// The tooltip that follows the mouse while anything is dragged in the editor and names what
// is carried: stage objects, assets, collections, timeline groups, a stage-object kind from
// the toolbar or a menu, a DMX channel or an index source.
#pragma once

#include <string>
#include <vector>

class VDragDropItem;

// One line of the tooltip: an atlas icon and its text.
struct DragTooltipLine
{
    int icon = 0;
    std::string label;
};

// Once per frame at the end of the main window's draw.
void DrawDragTooltip();
// The lines the tooltip shows for the drag record as it is now; none while nothing is dragged.
std::vector<DragTooltipLine> DragTooltipLines();
// The atlas icon and label of one dragged item; false for kinds that get no line.
bool GetDragItemIcon(VDragDropItem* item, int& outIcon, std::string& outLabel);
// One tooltip line: the icon one text line high, then the label as disabled text.
void DrawDragItemLine(int icon, const std::string& label);

