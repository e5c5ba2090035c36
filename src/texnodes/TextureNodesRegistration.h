// The texture nodes' part of start-up: their makers in the node factory's table.
#pragma once

class Registrar;

void RegisterTextureNodes(Registrar& registrar);
// Takes the makers out of the table again.
void UnregisterTextureNodes();
