// The DMX nodes' part of the DMX subsystem: their links to the controller (the DMX-in buffer,
// the Set DMX queue, the receiver switches) and the DMX by UV nodes in every DMX fill.
#pragma once

class Registrar;

void RegisterDmxNodeLinks(Registrar& registrar);
void UnregisterDmxNodeLinks();
