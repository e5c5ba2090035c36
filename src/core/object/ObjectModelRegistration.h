// What the object model plugs into the program: the undo controller and the per-frame
// replication of live edits to cluster peers.
#pragma once

class Registrar;

void RegisterObjectModel(Registrar& registrar);
void UnregisterObjectModel();
