// The look of a node's box on the canvas that tests and other canvases share.
#pragma once

class VNode;
class VNodeInputOutput;

// The palette index and thickness (canvas units) of the box outline: the warning colour for
// status bits 0 to 12, the error colour for the others, the selection colour when selected,
// else the node's display-type colour.
int NodeFramePalette(const VNode& node, float& thickness);

// The row a pin is drawn on among its node's inputs or outputs: the rows of the pins before it,
// a pin hidden in a collapsed group sharing the group's row; -1 for the node's own lifelines.
int PinCanvasRow(const VNodeInputOutput& pin);
