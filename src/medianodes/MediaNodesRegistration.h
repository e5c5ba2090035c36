// The media-player nodes' part of start-up: their makers in the node factory's table and the
// purge of reloading assets' content.
#pragma once

class Registrar;

void RegisterMediaNodes(Registrar& registrar);
// Takes the makers and the purge out again.
void UnregisterMediaNodes();
