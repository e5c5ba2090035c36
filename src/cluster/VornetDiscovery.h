// What discovery plugs into the program: its share of the per-frame cluster step, the hand-off
// of machine-property changes and of refreshed device sources to the channel.
#pragma once

class Registrar;

void RegisterDiscovery(Registrar& registrar);
void UnregisterDiscovery();
