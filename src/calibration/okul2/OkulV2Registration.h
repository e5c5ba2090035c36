// The Okul v2 calibration's place in the program: its controller, its per-frame step, the
// "OKULV2" project section, the Okul system stage object (from files, undo, paste, the add
// menu and the toolbar) and the undo of its world and screen points.
#pragma once

class Registrar;

void RegisterOkulV2(Registrar& registrar);
void UnregisterOkulV2();
