// The ZovAdaru system's row of the new-object table (the viewport's add menu and toolbar). The
// table belongs to the main window panels, above the devices, so this part of the tracking
// start-up builds into the application.
#pragma once

void RegisterZovAdaruNewObjectRow();
void UnregisterZovAdaruNewObjectRow();
