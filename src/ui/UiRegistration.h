// What the user-interface framework plugs into the program: its shared records, the workspace
// manager, the floating-window arrangement, the log, console and debugger window bodies and
// the workspace save at shut-down.
#pragma once

class Registrar;

void RegisterUserInterface(Registrar& registrar);
void UnregisterUserInterface();
