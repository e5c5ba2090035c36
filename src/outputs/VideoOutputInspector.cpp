// The output's menu in the Output maps window: name, colour, resolution and position, the
// content override and its settings, overlay, fade, freeze, export, mapping and deletion.
#include "outputs/VideoOutput.h"

#include <imgui.h>

void VideoOutput::DrawInspector() {}
