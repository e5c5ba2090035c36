// What the variables plug into the program: the global list and its per-frame step, the
// "Global.Variables" section with its reset steps, the removal and selection of global
// variables, undo of variables and groups, the object model's variable hooks and the node
// window's variable parts.
#pragma once

class Registrar;

void RegisterVariables(Registrar& registrar);
void UnregisterVariables();
