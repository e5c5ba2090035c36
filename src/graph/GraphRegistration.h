// What the node graph core plugs into the program.
#pragma once

class Registrar;

void RegisterNodeGraph(Registrar& registrar);
void UnregisterNodeGraph();
