// The device I/O nodes' part of start-up: their makers in the node factory's table.
#pragma once

class Registrar;

void RegisterDeviceNodes(Registrar& registrar);
// Takes the makers out again.
void UnregisterDeviceNodes();
