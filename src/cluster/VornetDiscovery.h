// What discovery plugs into the program: the hand-off of machine-property changes and of
// refreshed device sources to the channel (its upkeep runs in the controller's frame step).
#pragma once

class Registrar;

void RegisterDiscovery(Registrar& registrar);
void UnregisterDiscovery();
