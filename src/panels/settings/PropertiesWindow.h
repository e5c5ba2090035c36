// The Properties tool window (registry window 21, "PROPERTIES"): the inspector of what was
// selected last and, for two or more stage objects, the panel that moves, turns and scales them
// all at once, by an offset or to absolute values.
#pragma once

// The body of the window, drawn between its begin and end.
void DrawPropertiesWindow();
