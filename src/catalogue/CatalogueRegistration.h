// What the node catalogue plugs into the program: the release of the start-up tables at
// shut-down. The build itself is the start-up's "node catalogue" step (BuildNodeCatalogue),
// which needs the parsed launch options.
#pragma once

class Registrar;

void RegisterNodeCatalogue(Registrar& registrar);
void UnregisterNodeCatalogue();
