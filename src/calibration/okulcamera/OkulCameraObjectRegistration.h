// The Okul camera's place in the program: its stage-object maker for files, undo and paste,
// its new-object maker for the add menu and toolbar, and the "Calibrate Okul camera" node.
#pragma once

class Registrar;

void RegisterOkulCameraObject(Registrar& registrar);
void UnregisterOkulCameraObject();
