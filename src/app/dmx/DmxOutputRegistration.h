// What the DMX output nodes and the "DMX out" window plug into the program.
#pragma once

class Registrar;

void RegisterDmxOutput(Registrar& registrar);
void UnregisterDmxOutput();
