// What the DMX subsystem plugs into the program.
#pragma once

class Registrar;

void RegisterDmx(Registrar& registrar);
void UnregisterDmx();
