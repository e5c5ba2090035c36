// The Vortrack sensor's and system's rows of the new-object table (the viewport's add menu and
// toolbar), and the Get Vortrack data node's reading of a system. The table belongs to the main
// window panels and the node to the device nodes, both above the devices, so this part of the
// tracking start-up builds into the application.
#pragma once

void RegisterVortrackNewObjectRows();
void UnregisterVortrackNewObjectRows();
void RegisterVortrackNodeLink();
void UnregisterVortrackNodeLink();
