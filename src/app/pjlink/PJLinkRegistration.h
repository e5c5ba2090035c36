// PJLink's part of the remote-control subsystem: the controller at its place in the creation
// order, its per-frame step, the project member "PJLink", its reset step, and the seams of the
// PJLink window and the Send PJLink command node.
#pragma once

class Registrar;

void RegisterPJLink(Registrar& registrar);
void UnregisterPJLink();
