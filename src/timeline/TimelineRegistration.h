// What the timeline model plugs into the program: its object kinds, undo kinds and the seams
// it fills for the layers, the assets and the shell.
#pragma once

class Registrar;

void RegisterTimelines(Registrar& registrar);
void UnregisterTimelines();
