// What the shared helpers plug into the program: the clipboard, file-dialog and drag-and-drop
// records, the asset-folder watcher, the finished-dialog and logger steps of the frame, and
// the log, watcher and console steps of the shut-down.
#pragma once

class Registrar;

void RegisterHelpers(Registrar& registrar);
void UnregisterHelpers();
