// What the logic, math, data and system nodes plug into the program: the makers of their node
// types in the node factory's table.
#pragma once

class Registrar;

void RegisterLogicNodes(Registrar& registrar);
// Takes the makers out of the table again.
void UnregisterLogicNodes();
