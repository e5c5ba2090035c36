// The Vortrack sensor's and system's rows of the new-object table (the viewport's add menu and
// toolbar). The table belongs to the main window panels, above the devices, so this part of
// the tracking start-up builds into the application.
#pragma once

void RegisterVortrackNewObjectRows();
void UnregisterVortrackNewObjectRows();
