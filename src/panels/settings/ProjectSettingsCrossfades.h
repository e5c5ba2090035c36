// The "Apply to all existing ..." buttons of the Project settings window: one crossfade time on
// every layer, or every section, of every timeline of every timeline group, as one undo step.
#pragma once

void ApplyCrossfadeToAllLayers(float seconds);
void ApplyCrossfadeToAllSections(float seconds);
